#include "cli/CommandLine.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <list>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>

#ifdef _WIN32
#include <fcntl.h>
#include <io.h>
#endif

#include "app/FieldChecks.h"
#include "bench/RecordLog.h"
#include "bench/Sha256.h"
#include "bench/UnitRecord.h"
#include "camera/CameraLink.h"
#include "cli/CameraWork.h"
#include "cli/Options.h"
#include "cli/ProgressBoard.h"
#include "cli/Texts.h"
#include "frontend/BuildInfo.h"
#include "frontend/Cameras.h"
#include "operations/CameraContext.h"
#include "operations/FirmwareInfo.h"
#include "operations/Operations.h"
#include "platform/OneCamera.h"
#include "resources/StringTable.h"
#include "rom/RomFile.h"
#include "rom/RomImage.h"
#include "rom/SampleImageCommand.h"
#include "rom/Utf.h"

namespace torvane::cli {

namespace {

namespace fs = std::filesystem;
using Json = nlohmann::ordered_json;

std::string Hex(unsigned value, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%0*X", digits, value);
  return text;
}

// "1209:0001": a USB vendor and product id as the system's tools show them.
std::string UsbId(std::uint16_t vendorId, std::uint16_t productId) {
  char text[16];
  std::snprintf(text, sizeof text, "%04x:%04x", vendorId, productId);
  return text;
}

// Messages of the image commands (loading, saving) go to standard error, like the operations' own.
class ErrorSink final : public platform::MessageSink {
 public:
  ErrorSink(std::ostream& err, resources::Language language) : err_(err), language_(language) {}
  void ShowMessage(const std::string& text) override { err_ << Localized(text, language_) << '\n'; }

 private:
  std::ostream& err_;
  resources::Language language_;
};

// "0x1209" -> "1209": the prefix people type out of habit; the dialog's fields take none.
void DropHexPrefix(std::optional<std::string>& value) {
  if (value && (value->starts_with("0x") || value->starts_with("0X"))) value->erase(0, 2);
}

// The identity options, checked as the dialog's fields are (once the 0x is dropped). Empty result: all
// accepted.
std::string CheckIdentityOptions(const Options& o) {
  for (const auto& [option, value] : {std::pair{"--vid", o.vid}, std::pair{"--pid", o.pid}}) {
    if (!value) continue;
    const auto units = rom::Utf8ToUtf16(*value);
    if (!units || units->empty() || !app::IsAcceptedHexField(*units))
      return std::string(option) + " takes one to four hexadecimal digits, not \"" + *value + "\"";
  }
  if (o.name) {
    const auto units = rom::Utf8ToUtf16(*o.name);
    if (!units) return "--name is not valid UTF-8";
    if (!app::IsAcceptedDeviceName(*units))
      return "--name takes at most " + std::to_string(app::kMaxDeviceNameUnits) + " UTF-16 code units, not " +
             std::to_string(units->size());
  }
  return {};
}

// The image's own identity with the options laid over it.
std::optional<rom::IdentityTexts> IdentityFor(const rom::RomImage& image, const Options& o, std::string& problem) {
  const rom::IdentityReadout readout = rom::ReadIdentity(image);
  if (!readout.identity) {
    problem = readout.problem;
    return std::nullopt;
  }
  rom::IdentityTexts texts = rom::ShownTexts(*readout.identity);
  if (o.vid) texts.vid = *rom::Utf8ToUtf16(*o.vid);
  if (o.pid) texts.pid = *rom::Utf8ToUtf16(*o.pid);
  if (o.name) texts.deviceName = *rom::Utf8ToUtf16(*o.name);
  return texts;
}

int Usage(std::ostream& err, const std::string& message) {
  err << "torvane: " << message << "\nTry 'torvane --help'.\n";
  return kExitUsage;
}

// Loads IMAGE as Browse does; false (after the loader's message) when it is refused.
bool LoadImage(rom::RomImage& image, const std::string& path, platform::MessageSink& messages) {
  return rom::LoadImageFile(image, rom::PathFromText(path), messages) == rom::LoadStatus::Loaded;
}

// ---- The camera commands ----

// What a burn puts into every camera, for its records.
struct BurnFacts {
  std::string imagePath;
  std::string sha256;
  bench::UnitRecord::Identity identity;
  bench::UnitRecord::Verify verify = bench::UnitRecord::Verify::Full;
};

// Everything a camera command works with.
class CameraCommand {
 public:
  CameraCommand(const Options& options, frontend::Cameras& theCameras, std::ostream& out, std::ostream& errors,
                const Environment& theEnvironment, bench::RecordLog* log)
      : o(options),
        cameras(theCameras),
        err(errors),
        // With --json standard output holds the document alone, with --output - the image alone: every
        // human text goes to standard error.
        text(TextsOnError(options) ? errors : out),
        json(out),
        environment(theEnvironment),
        board(text, errors, Display(options, theEnvironment)),
        log_(log) {}

  static bool TextsOnError(const Options& o) { return o.json || o.output == "-"; }

  static BoardDisplay Display(const Options& o, const Environment& e) {
    BoardDisplay display;
    const bool onError = TextsOnError(o);
    display.isTerminal = onError ? e.errorIsTerminal : e.isTerminal;
    if (e.terminalColumns) display.columns = [columns = e.terminalColumns, onError] { return columns(onError); };
    display.left = Localized("left", e.language);
    return display;
  }

  WorkSettings Settings(operations::Operation operation, bool oneCamera) const {
    WorkSettings s;
    s.operation = operation;
    s.oneCamera = oneCamera;
    s.fullVerify = o.verify == "full";
    s.verbosity = o.verbosity;
    s.stop = environment.stop;
    const resources::Language language = environment.language;
    s.strings = [language](int id) { return std::string(resources::LoadString(id, language)); };
    s.language = language;
    return s;
  }

  // The camera's record in the log (when there is one), as soon as its job has ended. Safe from the
  // cameras' threads.
  void Record(const CameraOutcome& outcome, operations::Operation operation) {
    if (log_ == nullptr || !outcome.qualified) return;
    std::string error;
    if (!log_->Append(RecordOf(outcome, operation), error)) {
      const std::lock_guard lock(mutex_);
      logProblems_.push_back(error);
    }
  }

  bench::UnitRecord RecordOf(const CameraOutcome& outcome, operations::Operation operation) const {
    bench::UnitRecord r;
    r.time = outcome.started;
    r.command = operations::OperationName(operation);
    r.camera.path = outcome.path;
    r.camera.port = outcome.port;
    r.camera.name = outcome.name;
    if (outcome.usb) r.camera.usbId = bench::UsbId{outcome.usb->vendorId, outcome.usb->productId};
    r.chipId = outcome.chipId;
    if (outcome.report.flash) r.flash = bench::UnitRecord::Flash{outcome.report.flash->part, outcome.report.flash->sizeBytes};
    if (burn) {
      r.image = bench::UnitRecord::Image{burn->imagePath, burn->sha256};
      r.identity = burn->identity;
      r.verify = burn->verify;
    }
    r.passed = outcome.Passed();
    if (!r.passed) {
      r.cause = outcome.Cause();
      if (outcome.report.failure) r.address = outcome.report.failure->address;
    }
    r.durationMs = outcome.durationMs;
    r.requests = outcome.requests;
    return r;
  }

  // The camera's entry in the JSON document: its record, with what the command found.
  Json JsonOf(const CameraOutcome& outcome, operations::Operation operation) const {
    Json j = bench::ToJson(RecordOf(outcome, operation));
    if (operation == operations::Operation::Version && outcome.Passed()) {
      Json fields = Json::array();
      std::istringstream lines(outcome.version);
      for (std::string line; std::getline(lines, line);) fields.push_back(line);
      j["version"] = fields;
    }
    if (operation == operations::Operation::Export) j["file"] = outcome.Passed() ? Json(outcome.file) : Json(nullptr);
    return j;
  }

  // Whether every record reached the log; says what did not.
  bool LogKept() {
    const std::lock_guard lock(mutex_);
    for (const std::string& problem : logProblems_) err << "torvane: " << problem << '\n';
    return logProblems_.empty();
  }

  const Options& o;
  frontend::Cameras& cameras;
  std::ostream& err;
  std::ostream& text;  // the human texts: standard output, or standard error with --json
  std::ostream& json;
  const Environment& environment;
  ProgressBoard board;
  std::optional<BurnFacts> burn;

 private:
  bench::RecordLog* log_;
  std::mutex mutex_;
  std::vector<std::string> logProblems_;
};

// The exit status of a command on one camera that did not pass.
int FailedStatus(const CameraOutcome& outcome) { return outcome.interrupted ? kExitInterrupted : kExitFailed; }

// "PASS 1-2.3 /dev/video2 c22011 (23707 requests, 41.3 s)" or "FAIL 1-2.3 <cause>".
std::string ResultLine(const CameraOutcome& outcome, operations::Operation operation) {
  if (!outcome.Passed()) return "FAIL " + outcome.key + " " + outcome.Cause();
  std::string line = "PASS " + outcome.key + " " + outcome.path;
  switch (operation) {
    case operations::Operation::Burn:
    case operations::Operation::Erase:
      if (outcome.report.flash) line += " " + outcome.report.flash->part;
      break;
    case operations::Operation::Export: line += " " + outcome.file; break;
    case operations::Operation::Version: {
      std::string fields = outcome.version;
      while (fields.ends_with('\n')) fields.pop_back();
      for (char& c : fields)
        if (c == '\n') c = '|';
      line += " " + fields;
      break;
    }
  }
  char figures[64];
  std::snprintf(figures, sizeof figures, " (%llu requests, %llu.%llu s)", static_cast<unsigned long long>(outcome.requests),
                static_cast<unsigned long long>(outcome.durationMs / 1000),
                static_cast<unsigned long long>(outcome.durationMs / 100 % 10));
  return line + figures;
}

// The summary after the cameras' lines, and the cameras left partly written.
std::string Summary(const std::vector<CameraOutcome>& outcomes, resources::Language language) {
  std::size_t passed = 0;
  std::string partly;
  for (const CameraOutcome& c : outcomes) {
    if (c.Passed()) {
      ++passed;
    } else if (c.report.failure && c.report.failure->partlyWritten) {
      partly += (partly.empty() ? "" : ", ") + c.key;
    }
  }
  const std::string all = std::to_string(outcomes.size());
  const std::string good = std::to_string(passed);
  const std::string bad = std::to_string(outcomes.size() - passed);
  if (language == resources::Language::Chinese) {
    std::string text = all + " 个摄像头：" + good + " 个通过，" + bad + " 个失败";
    if (!partly.empty()) text += "\n部分写入，请重新烧录：" + partly;
    return text;
  }
  std::string text = all + (outcomes.size() == 1 ? " camera: " : " cameras: ") + good + " passed, " + bad + " failed";
  if (!partly.empty()) text += "\npartly written, burn them again: " + partly;
  return text;
}

// Enumerates the command's devices, once. False when there is none (or the system cannot tell).
bool Enumerate(CameraCommand& c, std::size_t& count) {
  count = 0;
  if (c.cameras.Platform().EnumerateDevices(count) == platform::kS_OK && count > 0) return true;
  count = 0;
  return false;
}

// The document of a camera command; `outcomes` are the qualified cameras'.
void PrintJson(CameraCommand& c, operations::Operation operation, const std::vector<CameraOutcome>& outcomes,
               const std::string& cause) {
  Json doc;
  doc["command"] = operations::OperationName(operation);
  std::size_t passed = 0;
  Json cameras = Json::array();
  for (const CameraOutcome& outcome : outcomes) {
    if (outcome.Passed()) ++passed;
    cameras.push_back(c.JsonOf(outcome, operation));
  }
  doc["result"] = !outcomes.empty() && passed == outcomes.size() ? "pass" : "fail";
  if (!cause.empty()) doc["cause"] = cause;
  doc["passed"] = passed;
  doc["failed"] = outcomes.size() - passed;
  doc["cameras"] = cameras;
  c.json << doc.dump(2, ' ', false, Json::error_handler_t::replace) << '\n';
  c.json.flush();
}

// An export of a flash that holds nothing (every byte read 0xFF, or 0x00) is kept, with a warning.
void SayBlankWarning(CameraCommand& c, const CameraOutcome& outcome, operations::Operation operation) {
  if (operation != operations::Operation::Export || !outcome.Passed() || !outcome.uniformByte) return;
  std::string text = "torvane: warning: ";
  if (!c.o.all) text += (outcome.file == "-" ? std::string("the image") : outcome.file) + ": ";
  else text += outcome.key + ": " + outcome.file + ": ";
  if (c.environment.language == resources::Language::Chinese) {
    text += *outcome.uniformByte == 0xFF ? "闪存读出为空白（每个字节都是 0xFF）：其中没有固件"
                                         : "闪存读出全为 0x00：其中没有固件，或摄像头没有应答读取";
  } else {
    text += *outcome.uniformByte == 0xFF ? "the flash reads blank (every byte 0xFF): it holds no firmware"
                                         : "the flash reads all 0x00: it holds no firmware, or the camera did not "
                                           "answer its reads";
  }
  c.err << text << '\n';
}

// The exported image on standard output, byte for byte.
void WriteImage(std::ostream& out, const std::vector<std::uint8_t>& image) {
#ifdef _WIN32
  if (&out == &std::cout) _setmode(_fileno(stdout), _O_BINARY);
#endif
  out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
  out.flush();
}

// A command on one camera: the first that qualifies, in discovery order, on this thread.
int RunOnOne(CameraCommand& c, operations::Operation operation, const CameraJob& job) {
  std::size_t count = 0;
  std::optional<CameraOutcome> found;
  if (Enumerate(c, count)) {
    const WorkSettings settings = c.Settings(operation, true);
    for (std::size_t i = 0; i < count && !found; ++i) {
      CameraWork work(c.cameras, c.cameras.Platform(), i, c.board, settings);
      work.Run(job);
      if (work.Outcome().qualified) found = work.Outcome();
    }
  }
  if (!found) {
    const std::string cause = c.cameras.NoCameraText();
    c.err << cause << '\n';
    if (c.o.json) PrintJson(c, operation, {}, cause);
    return kExitNoCamera;
  }
  c.Record(*found, operation);
  c.board.Finish();
  // The status line's result ("Burn Successes!"); an export also names its file.
  const operations::ResultStrings strings = operations::ResultStringsOf(operation);
  if (strings.success != 0) {
    c.board.Say(std::string(resources::LoadString(found->Passed() ? strings.success : strings.failure,
                                                  c.environment.language)),
                false);
  }
  if (operation == operations::Operation::Export && found->Passed()) {
    if (c.o.output == "-") {
      WriteImage(c.json, found->image);
    } else {
      c.board.Say(found->file, false);
    }
  }
  SayBlankWarning(c, *found, operation);
  if (c.o.json) PrintJson(c, operation, {*found}, {});
  return found->Passed() ? kExitSuccess : FailedStatus(*found);
}

// The exit status of a command on several cameras.
int StatusOf(const std::vector<CameraOutcome>& outcomes, bool interrupted) {
  if (interrupted) return kExitInterrupted;
  for (const CameraOutcome& o : outcomes)
    if (!o.Passed()) return o.interrupted ? kExitInterrupted : kExitFailed;
  return kExitSuccess;
}

// A command on every qualifying camera at once: one enumeration, one worker each.
int RunOnAll(CameraCommand& c, operations::Operation operation, const CameraJob& job) {
  std::size_t count = 0;
  std::vector<CameraOutcome> outcomes;
  if (Enumerate(c, count)) {
    const WorkSettings settings = c.Settings(operation, false);
    // Every camera is read and bound here, on this thread, before any worker starts.
    std::vector<std::unique_ptr<CameraWork>> works;
    for (std::size_t i = 0; i < count; ++i)
      works.push_back(std::make_unique<CameraWork>(c.cameras, c.cameras.Platform(), i, c.board, settings));
    std::vector<std::thread> workers;
    workers.reserve(works.size());
    for (auto& work : works) {
      workers.emplace_back([&c, &job, operation, w = work.get()] {
        w->Run(job);
        c.Record(w->Outcome(), operation);
      });
    }
    for (std::thread& t : workers) t.join();
    c.board.Finish();
    for (const auto& work : works)
      if (work->Outcome().qualified) outcomes.push_back(work->Outcome());
  }
  if (outcomes.empty()) {
    const std::string cause = c.cameras.NoCameraText();
    c.err << cause << '\n';
    if (c.o.json) PrintJson(c, operation, {}, cause);
    return kExitNoCamera;
  }
  for (const CameraOutcome& outcome : outcomes) {
    c.board.Say(ResultLine(outcome, operation), false);
    SayBlankWarning(c, outcome, operation);
  }
  c.board.Say(Summary(outcomes, c.environment.language), false);
  if (c.o.json) PrintJson(c, operation, outcomes, {});
  const bool interrupted = c.environment.stop != nullptr && c.environment.stop->load();
  return StatusOf(outcomes, interrupted);
}

// ---- The production loop ----

// A burn running on its own thread in the production loop.
struct RunningBurn {
  std::unique_ptr<CameraWork> work;
  std::thread thread;
  bool done = false;  // guarded by the loop's mutex
};

// burn --watch: every qualifying camera present, then each one plugged in, each on its own worker beside
// the others; a camera (a device path) is taken again only after it has been unplugged. The first
// interrupt stops taking cameras and waits for the running burns; the second stops them.
int RunWatch(CameraCommand& c, const CameraJob& job) {
  std::string error;
  const std::unique_ptr<platform::DeviceMonitor> monitor = c.cameras.Monitor(error);
  if (!monitor) {
    c.err << "torvane: --watch cannot run: " << error << '\n';
    return kExitFailed;
  }
  const operations::Operation burn = operations::Operation::Burn;
  std::atomic<bool> abort{false};
  WorkSettings settings = c.Settings(burn, false);
  settings.stop = &abort;  // every running burn's context stops on the second interrupt

  std::mutex mutex;
  std::condition_variable ended;
  std::list<RunningBurn> running;
  std::set<std::string> taken;  // device paths burnt (or being burnt) since they were plugged in
  std::vector<CameraOutcome> outcomes;

  platform::CameraPlatform& platform = c.cameras.Platform();
  const auto start = [&](std::size_t index) {
    RunningBurn& r = running.emplace_back();
    r.work = std::make_unique<CameraWork>(c.cameras, platform, index, c.board, settings);
    taken.insert(r.work->Path());
    r.thread = std::thread([&, w = r.work.get(), done = &r.done] {
      w->Run(job);
      c.Record(w->Outcome(), burn);
      const std::lock_guard lock(mutex);
      *done = true;
      ended.notify_all();
    });
  };
  // A device on the list now that is not taken yet.
  const auto takeNew = [&](const std::string& only) {
    std::size_t count = 0;
    if (platform.EnumerateDevices(count) != platform::kS_OK) return;
    for (std::size_t i = 0; i < count; ++i) {
      std::string path;
      if (platform.ReadDevicePath(i, path) != platform::kS_OK || taken.count(path) != 0) continue;
      if (!only.empty() && path != only) continue;
      start(i);
    }
  };
  const auto reap = [&] {
    for (auto it = running.begin(); it != running.end();) {
      {
        const std::lock_guard lock(mutex);
        if (!it->done) {
          ++it;
          continue;
        }
      }
      it->thread.join();
      const CameraOutcome& outcome = it->work->Outcome();
      c.board.RemoveRow(it->work->Row());
      if (outcome.qualified) {
        c.board.Say(ResultLine(outcome, burn), false);
        outcomes.push_back(outcome);
      }
      it = running.erase(it);
    }
  };

  c.board.Say("Waiting for cameras; each one plugged in is burnt once. Ctrl-C stops taking new ones.", false);
  takeNew({});
  bool stopping = false;
  bool monitorFailed = false;
  constexpr std::uint32_t kWaitMs = 200;
  for (;;) {
    const int interrupts = c.environment.interrupts != nullptr ? c.environment.interrupts->load() : 0;
    if (interrupts >= 2 && !abort.load()) {
      abort.store(true);
      c.board.Say("Stopping the running burns.", true);
    }
    if (interrupts >= 1 && !stopping) {
      stopping = true;
      c.board.Say("No new cameras are taken; waiting for " + std::to_string(running.size()) +
                      " running burn(s) to end (Ctrl-C again stops them).",
                  true);
    }
    reap();
    if (stopping && running.empty()) break;
    if (stopping) {
      std::unique_lock lock(mutex);
      ended.wait_for(lock, std::chrono::milliseconds(kWaitMs));
      continue;
    }
    const auto before = std::chrono::steady_clock::now();
    platform::DeviceChange change;
    switch (monitor->Wait(kWaitMs, change)) {
      case platform::DeviceMonitor::WaitResult::Changed:
        if (change.kind == platform::DeviceChange::Kind::Removed) {
          taken.erase(change.devicePath);  // plugged in again, it is burnt again
        } else if (taken.count(change.devicePath) == 0) {
          takeNew(change.devicePath);
        }
        break;
      case platform::DeviceMonitor::WaitResult::TimedOut: {
        // A simulated monitor's time costs no real time: the loop then waits out the rest of the interval
        // in real time (or until a burn ends), so that it never spins while the burns run.
        const auto left = std::chrono::milliseconds(kWaitMs) - (std::chrono::steady_clock::now() - before);
        std::unique_lock lock(mutex);
        if (left > std::chrono::milliseconds(0))
          ended.wait_for(lock, left, [&] {
            for (const RunningBurn& r : running)
              if (r.done) return true;
            return false;
          });
        break;
      }
      case platform::DeviceMonitor::WaitResult::Woken: break;
      case platform::DeviceMonitor::WaitResult::Failed:
        c.err << "torvane: the device monitor failed (" << monitor->LastError()
              << "); no new cameras are taken.\n";
        monitorFailed = true;
        stopping = true;
        break;
    }
  }
  c.board.Finish();
  c.board.Say(Summary(outcomes, c.environment.language), false);
  if (abort.load()) return kExitInterrupted;
  if (monitorFailed) return kExitFailed;
  return StatusOf(outcomes, false);
}

// ---- The commands ----

int RunDevices(CameraCommand& c) {
  platform::CameraPlatform& platform = c.cameras.Platform();
  std::size_t count = 0;
  if (platform.EnumerateDevices(count) != platform::kS_OK || count == 0) {
    c.err << "There are no video input devices." << c.cameras.PlatformProblem() << '\n';
    if (c.o.json) c.json << Json{{"command", "devices"}, {"devices", Json::array()}}.dump(2) << '\n';
    return kExitNoCamera;
  }
  int qualifying = 0;
  Json devices = Json::array();
  for (std::size_t i = 0; i < count; ++i) {
    // Each device seen alone, so that the dialog's own discovery decides whether it qualifies.
    platform::OneCamera one(platform, i);
    const std::string name = one.Name().empty() ? "(name unreadable)" : one.Name();
    const std::string path = one.Path().empty() ? "(path unreadable)" : one.Path();
    const std::string where = one.HasUsbLocation() ? "port " + one.Location().port + "  usb " +
                                                         UsbId(one.Location().vendorId, one.Location().productId)
                                                   : std::string("port unknown");
    c.text << i << "  " << name << "  " << path << "  " << where << '\n';
    Json entry{{"index", i},
               {"name", one.Name().empty() ? Json(nullptr) : Json(one.Name())},
               {"path", one.Path().empty() ? Json(nullptr) : Json(one.Path())},
               {"port", one.HasUsbLocation() ? Json(one.Location().port) : Json(nullptr)},
               {"usb_id", one.HasUsbLocation() ? Json(UsbId(one.Location().vendorId, one.Location().productId))
                                               : Json(nullptr)},
               {"qualifies", false}};

    std::ostringstream discard;
    operations::CameraContext context(one, c.cameras.Clock(), discard);
    camera::CameraLink& link = context.link;
    if (link.FindCamera() != 0) {
      c.text << "   does not qualify: the chip id cannot be read through it\n";
      devices.push_back(entry);
      continue;
    }
    ++qualifying;
    std::uint32_t node = 0;
    const bool found = camera::FindXuNode(*link.Binding().filter, node);
    // Read again for the listing: a camera that stops answering now is not shown with a made-up id.
    std::uint8_t chipId = 0;
    const bool chipIdRead = link.GetChipIDValue(chipId);
    c.text << "   qualifies: " << (found ? "extension unit at node " : "no extension unit found, fallback node ")
           << link.Binding().nodeId << ", chip id " << (chipIdRead ? Hex(chipId, 2) : std::string("unreadable"))
           << '\n';
    entry["qualifies"] = true;
    entry["extension_unit_found"] = found;
    entry["node"] = link.Binding().nodeId;
    entry["chip_id"] = chipIdRead ? Json(Hex(chipId, 2)) : Json(nullptr);
    if (!c.o.detail) {
      devices.push_back(entry);
      continue;
    }
    // Identification and the version fields: reads only.
    const operations::CameraDetail detail = operations::ReadCameraDetail(context);
    std::string flash = "no serial flash answers";
    if (detail.flash) {
      flash = detail.flash->part + (detail.flash->sizeBytes != 0
                                        ? " (" + std::to_string(detail.flash->sizeBytes / 1024) + " KiB)"
                                        : std::string(" (size not known)"));
      entry["flash"] = {{"part", detail.flash->part}, {"size", detail.flash->sizeBytes}};
    } else {
      entry["flash"] = nullptr;
    }
    c.text << "   flash: " << flash << '\n';
    if (detail.version.result != 0) {
      Json fields = Json::array();
      std::istringstream lines(detail.version.text);
      c.text << "   firmware:";
      for (std::string line; std::getline(lines, line);) {
        if (line.ends_with('\r')) line.pop_back();
        fields.push_back(line);
        c.text << ' ' << line;
      }
      c.text << '\n';
      entry["version"] = fields;
    } else {
      c.text << "   firmware: " << (detail.version.message.empty() ? "not read" : detail.version.message) << '\n';
      entry["version"] = nullptr;
    }
    devices.push_back(entry);
  }
  if (c.o.json) c.json << Json{{"command", "devices"}, {"devices", devices}}.dump(2, ' ', false, Json::error_handler_t::replace) << '\n';
  return qualifying > 0 ? kExitSuccess : kExitNoCamera;
}

// The name an export of several cameras gives each file: the firmware's own name with the camera's port
// before the extension ("ABCD-...-98765432-port1-2_3.src"); the device path's name stands in for a port
// ("video2" of /dev/video2; on Windows, which tells no ports, the whole device path, whose last part is the
// same "global" for every camera).
fs::path ExportFileFor(const fs::path& directory, const std::string& firmwareName, const CameraOutcome& camera) {
  std::string place = camera.port.empty() ? camera.path.substr(camera.path.rfind('/') + 1) : "port" + camera.port;
  for (char& ch : place) {
    const bool plain = (ch >= '0' && ch <= '9') || (ch >= 'A' && ch <= 'Z') || (ch >= 'a' && ch <= 'z') || ch == '-';
    if (!plain) ch = '_';
  }
  place.erase(0, place.find_first_not_of('_'));
  const fs::path name(firmwareName);
  return directory / (name.stem().string() + "-" + place + name.extension().string());
}

int RunOperation(CameraCommand& c) {
  const Options& o = c.o;
  operations::Operation operation = operations::Operation::Burn;
  CameraJob job;
  rom::RomImage image;
  operations::BurnOptions burnOptions;
  switch (o.command) {
    case Command::Burn: {
      // The image is loaded and checked before any camera is touched.
      ErrorSink messages(c.err, c.environment.language);
      if (!LoadImage(image, o.positional[0], messages)) return kExitUsage;
      // A file without the signature is not an image this tool burns: bad input, refused before any camera.
      if (!image.HasSignature()) {
        c.err << Localized(operations::message::kNotZidizRom, c.environment.language) << '\n';
        return kExitUsage;
      }
      std::string problem;
      const std::optional<rom::IdentityTexts> texts = IdentityFor(image, o, problem);
      if (!texts) {
        c.err << problem << '\n';
        return kExitUsage;
      }
      // The image file is never changed: the identity goes into the copy in memory only.
      const rom::ApplyResult applied = rom::ApplyIdentityToImage(image, *texts);
      if (!applied.applied) {
        c.err << applied.problem << '\n';
        return kExitUsage;
      }
      burnOptions.fullVerify = o.verify == "full";
      BurnFacts facts;
      facts.imagePath = o.positional[0];
      facts.sha256 = bench::ToHex(bench::Sha256Of(image.Bytes()));
      if (const rom::IdentityReadout burnt = rom::ReadIdentity(image); burnt.identity) {
        facts.identity = {burnt.identity->vendorId, burnt.identity->productId,
                          rom::Utf16ToUtf8(burnt.identity->deviceName)};
      }
      facts.verify = burnOptions.fullVerify ? bench::UnitRecord::Verify::Full : bench::UnitRecord::Verify::Sampled;
      c.burn = facts;
      // Every worker reads the one image; nothing writes it.
      const rom::ImageBytes bytes = image.Bytes();
      job = [bytes, burnOptions](operations::CameraContext& context, operations::ProgressObserver& progress,
                                 CameraOutcome& outcome) {
        // The outcome keeps what every operation reports; the burn's own fields are not needed after it.
        outcome.report = static_cast<const operations::OperationReport&>(
            operations::BurnImage(context, progress, bytes, burnOptions));
      };
      break;
    }
    case Command::Erase:
      operation = operations::Operation::Erase;
      job = [](operations::CameraContext& context, operations::ProgressObserver& progress, CameraOutcome& outcome) {
        outcome.report = operations::EraseAndCheck(context, progress);
      };
      break;
    case Command::Export: {
      operation = operations::Operation::Export;
      const bool all = o.all;
      const std::optional<std::string> output = o.output;
      operations::ExportChoices choices;
      choices.replaceExisting = o.force;
      job = [all, output, choices](operations::CameraContext& context, operations::ProgressObserver& progress,
                                   CameraOutcome& outcome) {
        operations::ExportReport report;
        if (all) {
          // One file per camera, in the directory --output names.
          const fs::path directory = output ? rom::PathFromText(*output) : fs::current_path();
          const std::string name =
              operations::BuildExportFileName(context).value_or(operations::kDefaultExportFileName);
          report = operations::ExportRomTo(context, progress, ExportFileFor(directory, name, outcome), choices);
        } else if (output == "-") {
          operations::ExportChoices intoMemory = choices;
          intoMemory.intoMemory = &outcome.image;
          report = operations::ExportRomTo(context, progress, fs::path("-"), intoMemory);
        } else if (output) {
          report = operations::ExportRomTo(context, progress, rom::PathFromText(*output), choices);
        } else {
          report = operations::ExportRom(context, progress, fs::current_path(), choices);
        }
        outcome.file = output == "-" ? std::string("-") : rom::PathText(report.file);
        outcome.uniformByte = report.uniformByte;
        outcome.report = static_cast<const operations::OperationReport&>(report);
      };
      break;
    }
    case Command::Version:
      operation = operations::Operation::Version;
      job = [](operations::CameraContext& context, operations::ProgressObserver& progress, CameraOutcome& outcome) {
        const operations::VersionReport report = operations::ShowFirmwareVersion(context, progress);
        for (char ch : report.text)
          if (ch != '\r') outcome.version += ch;
        if (!outcome.version.empty() && !outcome.version.ends_with('\n')) outcome.version += '\n';
        outcome.report = static_cast<const operations::OperationReport&>(report);
      };
      break;
    default: return Usage(c.err, "no command given");
  }
  if (o.watch) return RunWatch(c, job);
  if (o.all) return RunOnAll(c, operation, job);
  return RunOnOne(c, operation, job);
}


// ---- The image commands ----

int RunImageShow(const Options& o, std::ostream& out, std::ostream& err, resources::Language language) {
  ErrorSink messages(err, language);
  rom::RomImage image;
  if (!LoadImage(image, o.positional[0], messages)) return kExitUsage;
  const auto bytes = image.Bytes();
  out << "File:             " << o.positional[0] << '\n';
  out << "Signature:        " << (image.HasSignature() ? "VI9R" : "missing (not a ROM image this tool burns)")
      << '\n';
  const rom::RomHeader header = rom::ReadRomHeader(bytes);
  for (const auto& [label, field] : {std::pair{"Identity offset:  ", header.IdentityOffset},
                                     std::pair{"Identity length:  ", header.IdentityLength},
                                     std::pair{"Checksum block:   ", header.CrcBlockOffset}}) {
    out << label;
    if (field.LowByteClear()) {
      out << Hex(field.Value(), 5);
    } else {
      out << "unusable (bytes";
      for (std::uint8_t b : field.bytes) out << ' ' << Hex(b, 2);
      out << ")";
    }
    out << " at offset " << field.at << '\n';
  }
  const rom::IdentityReadout readout = rom::ReadIdentity(image);
  if (!readout.identity) {
    out << "Identity:         not shown: " << readout.problem << '\n';
    return kExitSuccess;
  }
  const rom::Identity& id = *readout.identity;
  out << "Vendor id:        " << rom::FormatIdField(id.vendorId) << '\n';
  out << "Product id:       " << rom::FormatIdField(id.productId) << '\n';
  out << "Device name:      " << rom::Utf16ToUtf8(id.deviceName) << '\n';
  out << "CRC-16:           " << Hex(id.storedCrc, 4)
      << (id.storedCrc == id.computedCrc ? " (matches)" : " (does not match: computed " + Hex(id.computedCrc, 4) + ")")
      << '\n';
  return kExitSuccess;
}

int RunImageSet(const Options& o, std::ostream& out, std::ostream& err, resources::Language language) {
  ErrorSink messages(err, language);
  rom::RomImage image;
  const fs::path path = rom::PathFromText(o.positional[0]);
  if (!LoadImage(image, o.positional[0], messages)) return kExitUsage;
  std::string problem;
  const std::optional<rom::IdentityTexts> texts = IdentityFor(image, o, problem);
  if (!texts) {
    err << problem << '\n';
    return kExitUsage;
  }
  switch (rom::SaveImageToFile(image, path, *texts, messages)) {
    case rom::SaveStatus::Saved: out << "Saved " << rom::PathText(path) << '\n'; return kExitSuccess;
    case rom::SaveStatus::IdentityRefused:
    case rom::SaveStatus::NoPath: return kExitUsage;
    default: return kExitFailed;
  }
}

}  // namespace

int RunCommandLine(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                   const Environment& environment) {
  ParseResult parsed = ParseArguments(args);
  if (!parsed.error.empty()) return Usage(err, parsed.error);
  Options& o = parsed.options;
  if (o.version) {
    out << frontend::VersionText("torvane");
    return kExitSuccess;
  }
  if (o.help && o.command != Command::ImageNew) {
    out << HelpText(o.command);
    return kExitSuccess;
  }
  DropHexPrefix(o.vid);
  DropHexPrefix(o.pid);
  if (const std::string problem = CheckIdentityOptions(o); !problem.empty()) return Usage(err, problem);
  // The image is binary: not for a terminal's screen.
  if (o.command == Command::Export && o.output == "-" && environment.isTerminal)
    return Usage(err, "--output - writes the image to standard output, which is a terminal here: send it to a "
                      "file or a pipe (torvane export --output - > image.bin)");
  // An export does not replace a file unless told to: refused before any camera is touched.
  if (o.command == Command::Export && o.output && *o.output != "-" && !o.all && !o.force) {
    std::error_code ec;
    if (fs::exists(rom::PathFromText(*o.output), ec))
      return Usage(err, *o.output + " exists already: give --force to replace it");
  }

  switch (o.command) {
    case Command::ImageShow: return RunImageShow(o, out, err, environment.language);
    case Command::ImageSet: return RunImageSet(o, out, err, environment.language);
    case Command::ImageNew:
      return rom::RunSampleImageCommand(o.rawArgs, "Usage: torvane image new OUTPUT [options]", out, err);
    default: break;
  }

  std::unique_ptr<bench::RecordLog> log;
  if (!o.log.empty()) {
    std::string error;
    log = bench::RecordLog::Open(o.log, error);
    if (!log) {
      err << "torvane: " << error << '\n';
      return kExitUsage;
    }
  }
  std::string error;
  const frontend::Pace pace = o.all || o.watch ? frontend::Pace::Parallel : frontend::Pace::OneAtATime;
  const std::unique_ptr<frontend::Cameras> cameras =
      environment.simulator != nullptr ? frontend::Cameras::OpenSimulator(*environment.simulator, o, error)
                                       : frontend::Cameras::Open(o, pace, error);
  if (!cameras) {
    err << "torvane: " << error << '\n';
    return kExitUsage;
  }
  int status = kExitSuccess;
  {
    CameraCommand command(o, *cameras, out, err, environment, log.get());
    // A failed operation says why beneath its message: the stage, the address, and the request the camera
    // refused or left unanswered in the platform's own words (operations::DescribeFailure).
    status = o.command == Command::Devices ? RunDevices(command) : RunOperation(command);
    // A command that did its work still fails when its records could not all be kept.
    if (!command.LogKept() && status == kExitSuccess) status = kExitFailed;
  }
  // Nor when the simulated flash it worked on, or the trace asked for, could not be kept.
  std::vector<std::string> problems;
  if (!cameras->Finish(problems) && status == kExitSuccess) status = kExitFailed;
  for (const std::string& problem : problems) err << "torvane: " << problem << '\n';
  return status;
}

}  // namespace torvane::cli
