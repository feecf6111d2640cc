// Prints what the bench mode gains: N simulated cameras burnt at once (`burn --all`, in-process through
// the command line) against one, each request taking a real millisecond (`latency = real`, as a camera's
// control pipe does), with each camera on its own clock. For N = 1, 2, 4, 8: the wall time, its ratio
// to one camera's, the requests sent and the process's CPU time per request. Not a test: the figures
// depend on the machine; run it by hand for the README.
//
//   bench_mode_figures [--verify full|sampled] [--latency MS] [--cameras 1,2,4,8]
#include <time.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "cli/CommandLine.h"
#include "simcam/SimCamera.h"

using namespace torvane;

namespace {

double ProcessCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

struct Figures {
  int status = -1;
  double wallSeconds = 0;
  double cpuSeconds = 0;
  std::uint64_t requests = 0;
};

Figures BurnAll(std::size_t cameras, const std::string& verify, std::uint32_t latencyMs) {
  simcam::SimConfig config;
  config.timing.clockPerCamera = true;
  config.timing.requestLatencyMs = latencyMs;
  config.timing.realLatency = latencyMs != 0;
  config.devices.clear();
  for (std::size_t i = 0; i < cameras; ++i) {
    simcam::DeviceConfig d;
    d.devicePath = "/dev/video" + std::to_string(2 * i);
    d.usbPort = "1-2." + std::to_string(i + 1);
    config.devices.push_back(d);
  }
  simcam::SimCamera sim(config);
  std::ostringstream out, err;
  cli::Environment environment;
  environment.simulator = &sim;
  Figures f;
  const auto start = std::chrono::steady_clock::now();
  const double cpuStart = ProcessCpuSeconds();
  f.status = cli::RunCommandLine({"--simulate", "burn", TORVANE_SAMPLE, "--all", "--verify", verify}, out, err,
                                 environment);
  f.cpuSeconds = ProcessCpuSeconds() - cpuStart;
  f.wallSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  f.requests = sim.RequestCount();
  if (f.status != 0) std::fprintf(stderr, "%s%s", out.str().c_str(), err.str().c_str());
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  std::string verify = "full";
  std::uint32_t latencyMs = 1;
  std::vector<std::size_t> counts = {1, 2, 4, 8};
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    if (option == "--verify") {
      verify = argv[i + 1];
    } else if (option == "--latency") {
      latencyMs = static_cast<std::uint32_t>(std::strtoul(argv[i + 1], nullptr, 10));
    } else if (option == "--cameras") {
      counts.clear();
      std::istringstream list(argv[i + 1]);
      for (std::string n; std::getline(list, n, ',');) counts.push_back(std::stoul(n));
    }
  }
  std::printf("burn --all --verify %s, %u ms per request (slept), each camera on its own clock\n", verify.c_str(),
              latencyMs);
  std::printf("%8s %10s %8s %12s %14s %16s\n", "cameras", "wall s", "vs one", "requests", "requests/s",
              "CPU us/request");
  double one = 0;
  int status = 0;
  for (std::size_t n : counts) {
    const Figures f = BurnAll(n, verify, latencyMs);
    if (one == 0) one = f.wallSeconds * (counts.front() == 1 ? 1.0 : 0.0);
    status |= f.status;
    std::printf("%8zu %10.2f %8s %12llu %14.0f %16.1f\n", n, f.wallSeconds,
                one > 0 ? (std::to_string(f.wallSeconds / one).substr(0, 4) + "x").c_str() : "-",
                static_cast<unsigned long long>(f.requests), static_cast<double>(f.requests) / f.wallSeconds,
                1e6 * f.cpuSeconds / static_cast<double>(f.requests));
    std::fflush(stdout);
  }
  return status;
}
