// torvane-usbip-camera: serves the simulated camera's cameras as USB devices to the kernel's virtual
// host controller (vhci-hcd), without a network: each camera gets a socket pair whose one end is handed
// to the kernel through the controller's sysfs `attach` file; the kernel's UVC driver then binds it
// like a camera on a bench. Runs until SIGTERM or SIGINT, then detaches the cameras and writes what it
// was asked to keep.
//
//   torvane-usbip-camera [--config FILE] [--out DIR] [--error-code N|none]
//                        [--silent-at N --silent-ms MS] [--short-at N] [--vhci DIR]
//
// --config      the simulator's configuration (simcam/README.md): its cameras, flash, faults; its
//               request_log receives every request the driver carried to the extension unit
// --out DIR     DIR/usb-N.log (every control request of camera N), DIR/flash-N.bin (its flash, at the
//               end), DIR/server.txt (counts and times)
// --error-code  what the request error code control answers after a refused request (default 7,
//               "invalid request"); none: that control stalls too
// --silent-at   from this extension-unit request on (counted from 1), nothing is answered for --silent-ms
// --short-at    this extension-unit request, a GET_CUR, is answered with half its bytes
// --vhci        the controller's sysfs directory (default /sys/devices/platform/vhci_hcd.0)
//
// Prints "attached N" on standard output once every camera is handed to the kernel.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "platform/Clock.h"
#include "platform/linux/SystemErrorText.h"
#include "simcam/SimCamera.h"
#include "simcam/SimConfig.h"
#include "simcam/usbip/UsbipLink.h"
#include "simcam/usbip/UvcGadget.h"

namespace {

using namespace torvane;
using namespace torvane::simcam::usbip;

volatile sig_atomic_t stopRequested = 0;
void OnStop(int) { stopRequested = 1; }

constexpr unsigned kSpeedHigh = 3;

struct Options {
  std::string config;
  std::string out;
  std::optional<std::uint8_t> errorCode = 7;
  std::uint64_t shortAnswerAt = 0;
  LinkFaults faults;
  std::string vhci = "/sys/devices/platform/vhci_hcd.0";
};

struct Camera {
  std::size_t device = 0;
  std::unique_ptr<std::ofstream> log;
  std::unique_ptr<UvcGadget> gadget;
  std::unique_ptr<UsbipLink> link;
  int fd = -1;
  int port = -1;
  bool attached = false;
};

bool ParseNumber(const std::string& text, unsigned long long max, unsigned long long& value) {
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos || text.size() > 12) return false;
  value = std::stoull(text);
  return value <= max;
}

int Usage(const std::string& message) {
  std::cerr << "torvane-usbip-camera: " << message
            << "\nusage: torvane-usbip-camera [--config FILE] [--out DIR] [--error-code N|none] "
               "[--silent-at N --silent-ms MS] [--short-at N] [--vhci DIR]\n";
  return 2;
}

// Free high-speed ports of the controller, from its status file:
//   hub port sta spd dev      sockfd local_busid
//   hs  0000 004 000 00000000 000000 0-0
std::vector<int> FreePorts(const std::string& vhci, std::string& error) {
  std::ifstream status(vhci + "/status");
  if (!status) {
    error = "cannot read " + vhci + "/status (is vhci-hcd loaded?)";
    return {};
  }
  std::vector<int> ports;
  std::string line;
  constexpr const char* kFree = "004";  // VDEV_ST_NULL
  while (std::getline(status, line)) {
    std::istringstream words(line);
    std::string hub, port, state;
    if (!(words >> hub >> port >> state) || hub != "hs" || state != kFree) continue;
    unsigned long long n = 0;
    if (ParseNumber(port, 1000, n)) ports.push_back(static_cast<int>(n));
  }
  return ports;
}

bool WriteSysfs(const std::string& path, const std::string& text, std::string& error) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
  if (fd < 0) {
    error = "cannot open " + path + ": " + platform::SystemErrorText(errno);
    return false;
  }
  const ssize_t n = ::write(fd, text.data(), text.size());
  const int e = errno;
  ::close(fd);
  if (n != static_cast<ssize_t>(text.size())) {
    error = "cannot write \"" + text + "\" to " + path + ": " + platform::SystemErrorText(e);
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  Options o;
  const std::vector<std::string> args(argv + 1, argv + argc);
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    if (i + 1 >= args.size()) return Usage(a + " needs a value");
    const std::string& v = args[++i];
    unsigned long long n = 0;
    if (a == "--config") {
      o.config = v;
    } else if (a == "--out") {
      o.out = v;
    } else if (a == "--vhci") {
      o.vhci = v;
    } else if (a == "--error-code") {
      if (v == "none") {
        o.errorCode.reset();
      } else if (ParseNumber(v, 255, n)) {
        o.errorCode = static_cast<std::uint8_t>(n);
      } else {
        return Usage("--error-code takes 0-255 or none");
      }
    } else if (a == "--silent-at" && ParseNumber(v, 1ull << 40, n)) {
      o.faults.silentAtUnitRequest = n;
    } else if (a == "--short-at" && ParseNumber(v, 1ull << 40, n)) {
      o.shortAnswerAt = n;
    } else if (a == "--silent-ms" && ParseNumber(v, 600000, n)) {
      o.faults.silentMs = static_cast<std::uint32_t>(n);
    } else {
      return Usage("bad option " + a + " " + v);
    }
  }

  simcam::SimConfig config;
  if (!o.config.empty()) {
    simcam::ConfigParseResult read = simcam::LoadSimConfigFile(o.config);
    if (!read.config) return Usage(read.error);
    config = *read.config;
  }
  // Every camera is attached at the start: one that arrives later by the configuration's hot-plug keys
  // would be bound by an enumeration index that is not its own. (A camera that leaves is served as
  // unplugged, like fault.unplug_at.)
  for (const simcam::DeviceConfig& d : config.devices)
    if (d.hotPlug.arriveAfterRequests || d.hotPlug.arriveAtMs)
      return Usage("the server attaches every camera at the start: device.arrive_after and device.arrive_at_ms "
                   "are not served");
  simcam::SimCamera sim(config);
  if (!sim.LastError().empty()) return Usage(sim.LastError());

  platform::SystemClock clock;
  std::vector<Camera> cameras;
  for (std::size_t d = 0; d < config.devices.size(); ++d) {
    if (config.devices[d].kind != simcam::DeviceConfig::Kind::Camera) continue;
    Camera c;
    c.device = d;
    if (!o.out.empty()) {
      c.log = std::make_unique<std::ofstream>(o.out + "/usb-" + std::to_string(d) + ".log");
      if (!*c.log) return Usage("cannot create " + o.out + "/usb-" + std::to_string(d) + ".log");
    }
    GadgetOptions g;
    g.errorCode = o.errorCode;
    g.shortAnswerAt = o.shortAnswerAt;
    g.serialNumber = "SIM" + std::to_string(1000 + d);
    g.vendorId = config.devices[d].usbVendorId;
    g.productId = config.devices[d].usbProductId;
    c.gadget = std::make_unique<UvcGadget>(sim, d, g, &clock, c.log.get());
    cameras.push_back(std::move(c));
  }
  if (cameras.empty()) return Usage("the configuration has no camera");

  struct sigaction action {};
  action.sa_handler = OnStop;
  sigaction(SIGTERM, &action, nullptr);
  sigaction(SIGINT, &action, nullptr);

  std::string error;
  const std::vector<int> ports = FreePorts(o.vhci, error);
  if (!error.empty()) return Usage(error);
  if (ports.size() < cameras.size()) return Usage("not enough free ports on " + o.vhci);
  for (std::size_t i = 0; i < cameras.size(); ++i) {
    Camera& c = cameras[i];
    int pair[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, pair) != 0) return Usage("socketpair failed");
    c.fd = pair[0];
    c.port = ports[i];
    const unsigned devid = (1u << 16) | static_cast<unsigned>(2 + i);
    const std::string attach =
        std::to_string(c.port) + " " + std::to_string(pair[1]) + " " + std::to_string(devid) + " " + std::to_string(kSpeedHigh);
    const bool ok = WriteSysfs(o.vhci + "/attach", attach, error);
    ::close(pair[1]);  // the kernel holds its own reference now
    if (!ok) return Usage(error);
    c.attached = true;
    c.link = std::make_unique<UsbipLink>(c.fd, *c.gadget, clock, o.faults, c.log.get());
  }
  std::cout << "attached " << cameras.size() << std::endl;

  int status = 0;
  std::vector<std::uint8_t> buffer(std::size_t{64} * 1024);
  while (!stopRequested) {
    std::vector<pollfd> fds;
    std::vector<Camera*> owners;
    int timeout = 200;
    for (Camera& c : cameras) {
      if (c.fd < 0) continue;
      fds.push_back({c.fd, POLLIN, 0});
      owners.push_back(&c);
      const int due = c.link->MsUntilDue();
      if (due >= 0 && due < timeout) timeout = due;
    }
    const int ready = ::poll(fds.data(), fds.size(), timeout);
    if (ready < 0 && errno != EINTR) break;
    for (std::size_t i = 0; ready > 0 && i < fds.size(); ++i) {
      Camera& c = *owners[i];
      if ((fds[i].revents & (POLLIN | POLLHUP | POLLERR)) == 0) continue;
      const ssize_t n = ::recv(c.fd, buffer.data(), buffer.size(), 0);
      bool keep = n > 0 && c.link->Receive(buffer.data(), static_cast<std::size_t>(n));
      if (n < 0 && errno == EINTR) keep = true;
      if (!keep) {
        if (!c.link->Error().empty()) {
          std::cerr << "torvane-usbip-camera: camera " << c.device << ": " << c.link->Error() << '\n';
          status = 1;
        }
        // An unplug drops the connection with the transfer in flight; the kernel then lets the port go.
        ::shutdown(c.fd, SHUT_RDWR);
        ::close(c.fd);
        c.fd = -1;
        c.attached = false;
      }
    }
    for (Camera& c : cameras) {
      if (c.fd >= 0 && !c.link->AnswerDue()) {
        ::shutdown(c.fd, SHUT_RDWR);
        ::close(c.fd);
        c.fd = -1;
        c.attached = false;
      }
    }
  }

  for (Camera& c : cameras) {
    if (c.attached) {
      std::string ignored;  // the port may have gone already, with the connection
      WriteSysfs(o.vhci + "/detach", std::to_string(c.port), ignored);
    }
    if (c.fd >= 0) ::close(c.fd);
  }
  if (!sim.CloseRequestLog(error)) {
    std::cerr << "torvane-usbip-camera: " << error << '\n';
    status = 1;
  }
  if (!o.out.empty()) {
    std::ofstream stats(o.out + "/server.txt");
    for (const Camera& c : cameras) {
      if (!sim.Camera(c.device).Flash().Save(o.out + "/flash-" + std::to_string(c.device) + ".bin", error)) {
        std::cerr << "torvane-usbip-camera: " << error << '\n';
        status = 1;
      }
      const std::uint64_t span = c.gadget->UnitSpanMs();
      stats << "camera " << c.device << " control_requests=" << c.gadget->ControlRequests()
            << " unit_requests=" << c.gadget->UnitTransfers() << " unit_span_ms=" << span << " unplugged="
            << (c.link->Unplugged() ? "yes" : "no") << '\n';
    }
    if (!stats) status = 1;
  }
  return status;
}
