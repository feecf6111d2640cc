/*
 * Builds the platform chain both programs work through. The base is either a simulator built from
 * its configuration, with --sim-flash and --sim-part overriding it, or the system's cameras.
 * Decorate then wraps it in the trace and the device filter, each taking the current platform_ and
 * replacing it. The clock is the simulator's virtual clock or systemClock_. Finish keeps the
 * simulated flash files, the request log and the trace.
 */
#include "frontend/Cameras.h"

#include "platform/DeviceFilter.h"
#include "platform/RequestTrace.h"
#include "platform/SystemCameras.h"
#include "rom/RomFile.h"
#include "simcam/FlashCatalogue.h"
#include "simcam/SimCamera.h"
#include "simcam/SimConfig.h"

namespace torvane::frontend {

Cameras::Cameras(const CommonOptions& options) : options_(options) {}

Cameras::~Cameras() = default;

std::unique_ptr<Cameras> Cameras::Open(const CommonOptions& options, Pace pace, std::string& error) {
  // The constructor is private, so make_unique cannot reach it.
  std::unique_ptr<Cameras> cameras(new Cameras(options));
  if (options.simulate) {
    simcam::SimConfig config;
    if (!options.simConfig.empty()) {
      const simcam::ConfigParseResult read = simcam::LoadSimConfigFile(options.simConfig);
      if (!read.config) {
        error = read.error;
        return nullptr;
      }
      config = *read.config;
    }
    // Command-line values override the configuration file's flash file and part.
    if (!options.simFlash.empty()) config.flash.file = options.simFlash;
    if (!options.simPart.empty()) {
      if (simcam::FindFlashPart(options.simPart) == nullptr) {
        std::string keys;
        for (const simcam::FlashPart& part : simcam::FlashCatalogue())
          keys += (keys.empty() ? "" : ", ") + std::string(part.key);
        // Lists every catalogue key, as in "it has ef3010, c22011".
        error = "--sim-part: the simulator has no flash part \"" + options.simPart + "\" (it has " + keys + ")";
        return nullptr;
      }
      config.flash.part = options.simPart;
    }
    // True when the shared flash or any device's own flash has a file; Finish saves flashes only
    // then.
    cameras->flashFiles_ = !config.flash.file.empty();
    for (const simcam::DeviceConfig& device : config.devices)
      if (device.flash && !device.flash->file.empty()) cameras->flashFiles_ = true;
    // One camera at a time: each camera must run on the clock the program sleeps on.
    if (pace == Pace::OneAtATime) config.timing.clockPerCamera = false;
    cameras->ownSimulator_ = std::make_unique<simcam::SimCamera>(config);
    // The simulator reports a refused configuration or flash file only through LastError.
    if (!cameras->ownSimulator_->LastError().empty()) {
      error = cameras->ownSimulator_->LastError();
      return nullptr;
    }
    cameras->simulator_ = cameras->ownSimulator_.get();
    cameras->platform_ = cameras->simulator_;
    cameras->clock_ = &cameras->simulator_->Clock();
  } else {
    cameras->system_ = platform::MakeSystemCameras();
    cameras->platform_ = cameras->system_.get();
    cameras->clock_ = &cameras->systemClock_;
  }
  if (!cameras->Decorate(error)) return nullptr;
  return cameras;
}

std::unique_ptr<Cameras> Cameras::OpenSimulator(simcam::SimCamera& simulator, const CommonOptions& options,
                                                std::string& error) {
  std::unique_ptr<Cameras> cameras(new Cameras(options));
  cameras->simulator_ = &simulator;
  cameras->platform_ = &simulator;
  cameras->clock_ = &simulator.Clock();
  if (!cameras->Decorate(error)) return nullptr;
  return cameras;
}

// The trace wraps the bare platform and the filter wraps the trace, so the trace records what the
// filter passes on to it.
bool Cameras::Decorate(std::string& error) {
  if (!options_.trace.empty()) {
    // Written as the requests happen, not through a temporary file: a command that hangs or is killed
    // still leaves what the camera said up to then.
    traceFile_.open(rom::PathFromText(options_.trace), std::ios::out | std::ios::trunc);
    if (!traceFile_) {
      error = "cannot create the trace file " + options_.trace;
      return false;
    }
    trace_ = std::make_unique<platform::RequestTrace>(*platform_, *clock_, traceFile_);
    platform_ = trace_.get();
  }
  if (!options_.Selection().Empty()) {
    filter_ = std::make_unique<platform::DeviceFilter>(*platform_, options_.Selection());
    platform_ = filter_.get();
  }
  return true;
}

// A simulated camera with its own clock (clock_per_camera) gets that clock; every other camera
// gets the one shared clock.
platform::Clock& Cameras::ClockFor(const std::string& devicePath) {
  if (simulator_ != nullptr) {
    if (platform::VirtualClock* own = simulator_->ClockFor(devicePath)) return *own;
  }
  return *clock_;
}

std::unique_ptr<platform::DeviceMonitor> Cameras::Monitor(std::string& error) {
  if (simulator_ != nullptr) return simulator_->Monitor();
  return platform::MakeSystemMonitor(systemClock_, error);
}

std::string Cameras::PlatformProblem() const {
  // The leading space lets the text be appended directly to a sentence.
  return system_ && !system_->LastError().empty() ? " " + system_->LastError() : std::string();
}

std::string Cameras::PortProblem() const {
  return !options_.port.empty() && system_ && !system_->TellsUsbLocations()
             ? " This system does not tell the USB ports of its cameras: name the camera with --device."
             : std::string();
}

std::string Cameras::NoCameraText() const {
  const platform::DeviceSelection selection = options_.Selection();
  const std::string text = selection.Empty() ? "No camera found." : "No camera at " + selection.Describe() + ".";
  return text + PortProblem() + PlatformProblem();
}

// True only when this call added no problem; entries already in `problems` do not count.
bool Cameras::Finish(std::vector<std::string>& problems) {
  const std::size_t before = problems.size();
  if (ownSimulator_) {
    std::string error;
    if (!ownSimulator_->CloseRequestLog(error)) problems.push_back(error);
    // Cleared so the flash message does not carry the log's error text.
    error.clear();
    if (flashFiles_ && !ownSimulator_->SaveFlash(error)) problems.push_back(error);
  }
  if (trace_) {
    // The stream state is checked after close, so a failure to flush the last lines is reported
    // too.
    traceFile_.close();
    if (!traceFile_) problems.push_back("cannot write the trace file " + options_.trace);
  }
  return problems.size() == before;
}

}  // namespace torvane::frontend
