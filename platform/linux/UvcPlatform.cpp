/*
 * Finds UVC cameras among the video nodes of kDevDirectory and carries vendor extension-unit
 * requests to them. EnumerateDevices opens each videoN node in number order, keeps those whose
 * driver is kUvcDriverName and which capture video, and records their path, card and bus info;
 * later calls take an index into that list. BindDevice reopens a node, checks that it is still the
 * same camera, reads its VideoControl topology through sysfs and the USB descriptors, and passes
 * the descriptor to a UvcDevice, which closes it when destroyed. UvcDevice checks each node
 * request against the topology, then sends it as UVCIOC_CTRL_QUERY. All system access goes through
 * SystemCalls.
 */
#include "platform/linux/UvcPlatform.h"

#include <fcntl.h>
#include <linux/uvcvideo.h>
#include <linux/videodev2.h>
#include <sys/sysmacros.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <string_view>
#include <utility>

#include "platform/linux/UsbSysfs.h"

namespace torvane::platform::uvc {

namespace {

// Extension-unit request codes of the video class (the `query` of UVCIOC_CTRL_QUERY).
constexpr std::uint8_t kSetCur = UVC_SET_CUR;
constexpr std::uint8_t kGetCur = UVC_GET_CUR;
constexpr std::uint8_t kGetLen = UVC_GET_LEN;
constexpr std::uint8_t kGetInfo = UVC_GET_INFO;
// These sizes fix the buffers that Control passes: GET_LEN answers a 16-bit length, GET_INFO one
// byte of capability bits.
constexpr std::size_t kGetLenSize = 2;   // wLength, little-endian
constexpr std::size_t kGetInfoSize = 1;  // bmCapabilities
constexpr std::uint8_t kInfoGet = UVC_CONTROL_CAP_GET;
constexpr std::uint8_t kInfoSet = UVC_CONTROL_CAP_SET;

// An interrupted ioctl has not reached the camera (the driver is interrupted while waiting for its
// lock), so it is safe to repeat; the bound keeps a storm of signals from holding the tool forever.
constexpr int kMaxInterruptedAttempts = 64;

// A camera's descriptors are a few kilobytes; the bound only guards the read of a broken sysfs file.
constexpr std::size_t kMaxDescriptorBytes = 1u << 20;
// Also bounds the reads of idVendor and idProduct in ReadUsbLocation.
constexpr std::size_t kMaxAttributeBytes = 64;  // bInterfaceNumber, bConfigurationValue

// Every open uses these flags, both the enumeration's short probes and bound devices. O_CLOEXEC
// keeps the descriptor out of child processes.
constexpr int kOpenFlags = O_RDWR | O_CLOEXEC;

// Used only to name the request in error text; any other code prints as "query".
const char* QueryName(std::uint8_t query) {
  switch (query) {
    case kSetCur: return "SET_CUR";
    case kGetCur: return "GET_CUR";
    case kGetLen: return "GET_LEN";
    case kGetInfo: return "GET_INFO";
    default: return "query";
  }
}

// What an errno of UVCIOC_CTRL_QUERY means and what the layer answers for it. A STALL of the camera
// comes back as an errno the driver picks from the camera's request error code.
struct ErrnoOutcome {
  int error;
  HResult result;
  const char* meaning;
};
// Searched by OutcomeOf for the entry with a matching errno. Refusals by the camera map to E_FAIL
// and a missing answer to E_TIMEOUT. Unplugging maps to device-not-connected. Requests the driver
// turns down before asking the camera map to property-unsupported.
constexpr ErrnoOutcome kXuErrnoOutcomes[] = {
    {EPIPE, kE_FAIL, "the camera refused the request"},
    {EBUSY, kE_FAIL, "the camera refused the request (not ready)"},
    {EILSEQ, kE_FAIL, "the camera refused the request (wrong state)"},
    {EACCES, kE_FAIL, "the camera refused the request (wrong state)"},
    {EREMOTE, kE_FAIL, "the camera refused the request (power)"},
    {ERANGE, kE_FAIL, "the camera refused the request (out of range)"},
    {EIO, kE_FAIL, "the camera refused the request (invalid unit, control or request)"},
    {EINVAL, kE_FAIL, "the camera refused the request (invalid value)"},
    {ETIMEDOUT, kE_TIMEOUT, "the camera did not answer within the driver's timeout"},
    {ESHUTDOWN, kE_DEVICE_NOT_CONNECTED, "the camera was disconnected (unplugged) during the request"},
    {ENODEV, kE_DEVICE_NOT_CONNECTED, "the camera has been disconnected (unplugged)"},
    {ENOBUFS, kE_PROP_ID_UNSUPPORTED, "the driver refused the payload length"},
    {EBADRQC, kE_PROP_ID_UNSUPPORTED, "the control does not take this direction"},
    {ENOENT, kE_PROP_ID_UNSUPPORTED, "the driver knows no such unit or control"},
    {ENOTTY, kE_PROP_ID_UNSUPPORTED, "this video node takes no extension-unit requests"},
};

// An errno missing from the table still fails, as E_FAIL with a generic meaning; the message keeps
// the errno's own text through ErrnoText.
ErrnoOutcome OutcomeOf(int error) {
  for (const auto& o : kXuErrnoOutcomes)
    if (o.error == error) return o;
  return {error, kE_FAIL, "the request failed"};
}

// Both glibc calls return null for an unknown number: EIO gives "EIO: Input/output error", and an
// unknown 9999 gives "errno 9999".
std::string ErrnoText(int error) {
  const char* name = ::strerrorname_np(error);
  const char* desc = ::strerrordesc_np(error);
  std::string text = name ? name : "errno " + std::to_string(error);
  if (desc) text += std::string(": ") + desc;
  return text;
}

// The full message for an open refused with EACCES or EPERM, telling the user how to gain access
// to the video group.
std::string PermissionText(const std::string& path, int error) {
  return "cannot open " + path + " (" + ErrnoText(error) +
         "): video devices belong to the group \"video\"; add this user to it (sudo usermod -aG video $USER) "
         "and log in again";
}

// ENOENT, ENODEV and ENXIO mean that the node or its device has gone. EnumerateDevices skips such
// nodes without a note.
HResult OpenResult(int error) {
  switch (error) {
    case EACCES:
    case EPERM: return kE_ACCESSDENIED;
    case ENOENT:
    case ENODEV:
    case ENXIO: return kE_DEVICE_NOT_CONNECTED;
    default: return kE_FAIL;
  }
}

// V4L2's fixed text arrays may fill every byte with no terminating zero; strnlen stops at `size`,
// so the string never reads past the array.
std::string FixedText(const __u8* bytes, std::size_t size) {
  const auto* chars = reinterpret_cast<const char*>(bytes);
  return std::string(chars, strnlen(chars, size));
}

// When the driver sets V4L2_CAP_DEVICE_CAPS, device_caps describes this node alone, while
// capabilities covers the whole device. A node of the same camera that does not capture video is
// therefore not taken for a camera.
bool IsUvcCapture(const v4l2_capability& caps) {
  const std::uint32_t nodeCaps =
      (caps.capabilities & V4L2_CAP_DEVICE_CAPS) != 0 ? caps.device_caps : caps.capabilities;
  return FixedText(caps.driver, sizeof caps.driver) == kUvcDriverName && (nodeCaps & V4L2_CAP_VIDEO_CAPTURE) != 0;
}

}  // namespace

// "video12" gives 12. "video", "videoX", "radio0" and a name with more than six digits give
// nothing. Six digits at most keep n below a million, far from overflowing.
std::optional<unsigned> VideoNodeNumber(std::string_view name) {
  constexpr std::string_view kPrefix = "video";
  constexpr std::size_t kMaxDigits = 6;  // minor numbers end far below a million
  if (name.size() <= kPrefix.size() || name.size() > kPrefix.size() + kMaxDigits || name.rfind(kPrefix, 0) != 0)
    return std::nullopt;
  unsigned n = 0;
  for (std::size_t i = kPrefix.size(); i < name.size(); ++i) {
    if (name[i] < '0' || name[i] > '9') return std::nullopt;
    n = n * 10 + static_cast<unsigned>(name[i] - '0');
  }
  return n;
}

namespace {

// A sysfs attribute holding one number and a line end, in `base` 10 or 16; at most 255.
std::optional<std::uint8_t> ParseAttribute(const std::vector<std::uint8_t>& text, unsigned base) {
  // Digits build up until a line end that follows at least one digit; anything after that line end
  // is not read. In base 16, "0a\n" gives 10; "256\n", "0001\n" (more than three digits), "\n" and
  // an empty text give nothing.
  unsigned value = 0;
  std::size_t digits = 0;
  for (const std::uint8_t c : text) {
    unsigned d = 0;
    if (c >= '0' && c <= '9') {
      d = static_cast<unsigned>(c - '0');
    } else if (base == 16 && c >= 'a' && c <= 'f') {
      d = static_cast<unsigned>(c - 'a' + 10);
    } else if (base == 16 && c >= 'A' && c <= 'F') {
      d = static_cast<unsigned>(c - 'A' + 10);
    } else if (c == '\n' && digits > 0) {
      break;
    } else {
      return std::nullopt;
    }
    value = value * base + d;
    // The checks run after each digit, so the value never grows past 255 plus one digit before it
    // is refused.
    if (++digits > 3 || value > 255) return std::nullopt;
  }
  if (digits == 0) return std::nullopt;
  return static_cast<std::uint8_t>(value);
}

// Used only in KsProperty's refusal text, for a node that is not an extension unit.
const char* NodeKindName(std::uint8_t subtype) {
  switch (subtype) {
    case UVC_VC_INPUT_TERMINAL: return "an input terminal";
    case UVC_VC_OUTPUT_TERMINAL: return "an output terminal";
    case UVC_VC_SELECTOR_UNIT: return "a selector unit";
    case UVC_VC_PROCESSING_UNIT: return "a processing unit";
    case kUvcVcEncodingUnit: return "an encoding unit";
    default: return "an extension unit";
  }
}

}  // namespace

// ---------------------------------------------------------------------------------------------------
// UvcDevice

UvcDevice::UvcDevice(SystemCalls& system, int fd, std::string path, std::optional<VideoControlInterface> topology,
                     std::string topologyError)
    : system_(system),
      fd_(fd),
      path_(std::move(path)),
      topology_(std::move(topology)),
      topologyError_(std::move(topologyError)) {}

// The device owns the descriptor from BindDevice on; the SystemCalls it closes through must still
// be alive here.
UvcDevice::~UvcDevice() { system_.Close(fd_); }

// Prefixes the node's path and keeps the errno, so the caller can read both after the HResult.
HResult UvcDevice::Fail(HResult result, std::string text, int error) {
  lastError_ = path_ + ": " + std::move(text);
  lastErrno_ = error;
  return result;
}

// Every public request clears the last error first, so it only ever describes this call. Without a
// topology it fails with the reason BindDevice recorded.
HResult UvcDevice::NodeCount(std::uint32_t& count) {
  lastError_.clear();
  lastErrno_ = 0;
  if (!topology_) return Fail(kE_FAIL, topologyError_);
  count = static_cast<std::uint32_t>(topology_->nodes.size());
  return kS_OK;
}

// A node index at or past the count is refused before the table is read.
HResult UvcDevice::NodeType(std::uint32_t node, Guid& type) {
  lastError_.clear();
  lastErrno_ = 0;
  if (!topology_) return Fail(kE_FAIL, topologyError_);
  if (node >= topology_->nodes.size()) return Fail(kE_INVALIDARG, "no topology node " + std::to_string(node));
  // The standard units and terminals have no vendor type; the camera link only looks for this one.
  type = topology_->nodes[node].extensionUnit ? KSNODETYPE_DEV_SPECIFIC : Guid{};
  return kS_OK;
}

// The request's size is 16 bits; the buffers come from GET_LEN's 16-bit length or the fixed one-
// and two-byte answers, so it fits.
HResult UvcDevice::Query(std::uint8_t unit, std::uint8_t selector, std::uint8_t query, std::span<std::uint8_t> data) {
  uvc_xu_control_query request{};
  request.unit = unit;
  request.selector = selector;
  request.query = query;
  request.size = static_cast<__u16>(data.size());
  request.data = data.data();
  const std::string what = std::string(QueryName(query)) + " of selector " + std::to_string(selector) +
                           " on unit " + std::to_string(unit);
  // EINTR is retried up to the 64th attempt; a 64th EINTR falls through to OutcomeOf and fails as
  // E_FAIL. A failure reads, for example, "GET_CUR of selector 3 on unit 4: the camera refused the
  // request (EPIPE: Broken pipe)".
  for (int attempt = 1;; ++attempt) {
    const SysResult r = system_.Ioctl(fd_, UVCIOC_CTRL_QUERY, &request);
    // Only exactly 0 is success: on some kernels a short answer from the camera returns its byte
    // count, with the rest of the buffer undefined.
    if (r.value == 0) return kS_OK;
    if (r.value > 0)
      return Fail(kE_FAIL, what + ": short answer (" + std::to_string(r.value) + " of " +
                               std::to_string(data.size()) + " bytes)");
    if (r.error == EINTR && attempt < kMaxInterruptedAttempts) continue;
    const ErrnoOutcome o = OutcomeOf(r.error);
    return Fail(o.result, what + ": " + o.meaning + " (" + ErrnoText(r.error) + ")", r.error);
  }
}

// The cache key puts the unit in the high byte and the selector in the low: unit 4, selector 3
// gives 0x0403. A failed query caches nothing, so the next call asks the camera again. The cache
// lives as long as this device.
HResult UvcDevice::Control(std::uint8_t unit, std::uint8_t selector, ControlInfo& info) {
  const std::uint16_t key = static_cast<std::uint16_t>(unit << 8 | selector);
  if (const auto it = controls_.find(key); it != controls_.end()) {
    info = it->second;
    return kS_OK;
  }
  std::array<std::uint8_t, kGetLenSize> len{};
  if (const HResult r = Query(unit, selector, kGetLen, len); r != kS_OK) return r;
  std::array<std::uint8_t, kGetInfoSize> caps{};
  if (const HResult r = Query(unit, selector, kGetInfo, caps); r != kS_OK) return r;
  // Little-endian: the bytes {0x10, 0x00} give a length of 16.
  info.length = static_cast<std::uint16_t>(len[0] | len[1] << 8);
  info.info = caps[0];
  controls_[key] = info;  // the driver caches the length too, until the camera is unplugged
  return kS_OK;
}

HResult UvcDevice::Transfer(const ExtensionUnit& xu, std::uint8_t selector, bool set, std::span<std::uint8_t> data) {
  ControlInfo info;
  if (const HResult r = Control(xu.bUnitID, selector, info); r != kS_OK) return r;
  const std::string what = std::string(set ? "SET_CUR" : "GET_CUR") + " of selector " + std::to_string(selector) +
                           " on unit " + std::to_string(xu.bUnitID);
  // The GET_INFO bits are checked before anything goes out, so a get on a set-only control fails
  // without reaching the camera.
  if ((info.info & (set ? kInfoSet : kInfoGet)) == 0)
    return Fail(kE_PROP_ID_UNSUPPORTED, what + ": the control does not take this direction (GET_INFO " +
                                            std::to_string(info.info) + "); nothing sent");
  if (data.size() > info.length)
    return Fail(kE_INVALIDARG, what + ": payload of " + std::to_string(data.size()) + " bytes is longer than the " +
                                   std::to_string(info.length) + " bytes of the control; refused, nothing sent");
  // The driver takes exactly the control's length: a shorter payload is sent with zeros after it,
  // and a get copies back only the bytes asked for.
  std::vector<std::uint8_t> wire(info.length, 0);
  // With an 8-byte control and a 4-byte payload, bytes 4 to 7 of a set go out as zero.
  if (set) std::copy(data.begin(), data.end(), wire.begin());
  if (const HResult r = Query(xu.bUnitID, selector, set ? kSetCur : kGetCur, wire); r != kS_OK) return r;
  // Copies data.size() bytes, which the earlier check keeps at or below the control's length.
  if (!set) std::copy_n(wire.begin(), data.size(), data.begin());
  return kS_OK;
}

// Checks run in this order, each failing before any I/O: a topology is present, the node exists
// and is an extension unit, its GUID equals the request's set, the topology flag is there, the
// direction is known, and the unit has the selector. Only then does Transfer query the camera.
HResult UvcDevice::KsProperty(const KsNodeProperty& property, std::span<std::uint8_t> data) {
  lastError_.clear();
  lastErrno_ = 0;
  if (!topology_) return Fail(kE_FAIL, topologyError_);
  const std::string node = "node " + std::to_string(property.nodeId);
  if (property.nodeId >= topology_->nodes.size())
    return Fail(kE_PROP_ID_UNSUPPORTED, node + " does not exist (" + std::to_string(topology_->nodes.size()) +
                                            " nodes); nothing sent");
  const TopologyNode& n = topology_->nodes[property.nodeId];
  // Only the extension unit named by the request's property set ever receives it: a request meant
  // for the vendor unit must not reach some other unit of the camera under the same selector.
  if (!n.extensionUnit)
    return Fail(kE_PROP_ID_UNSUPPORTED,
                node + " is " + NodeKindName(n.bDescriptorSubtype) + ", not an extension unit; nothing sent");
  // A node's extensionUnit holds an index into the topology's extensionUnits.
  const ExtensionUnit& xu = topology_->extensionUnits[*n.extensionUnit];
  if (xu.guidExtensionCode != property.set)
    return Fail(kE_PROP_ID_UNSUPPORTED, node + " is extension unit " + std::to_string(xu.bUnitID) + " of " +
                                            xu.guidExtensionCode.ToString() + ", not of " + property.set.ToString() +
                                            "; nothing sent");

  if ((property.flags & KSPROPERTY_TYPE_TOPOLOGY) == 0)
    return Fail(kE_INVALIDARG, "a node request without the topology flag; nothing sent");
  // Strips the topology flag, so only SETSUPPORT, SET or GET can remain to be accepted.
  const std::uint32_t direction = property.flags & ~KSPROPERTY_TYPE_TOPOLOGY;
  // Answered without I/O: by this point the checks above have shown that the node is an extension
  // unit of the requested set.
  if (direction == KSPROPERTY_TYPE_SETSUPPORT) return kS_OK;  // the unit is the one asked for
  if (direction != KSPROPERTY_TYPE_SET && direction != KSPROPERTY_TYPE_GET)
    return Fail(kE_INVALIDARG, "request flags " + std::to_string(property.flags) + " are neither a get nor a set");

  if (!xu.HasControl(property.id))
    return Fail(kE_PROP_ID_UNSUPPORTED, "extension unit " + std::to_string(xu.bUnitID) + " has no selector " +
                                            std::to_string(property.id) + "; nothing sent");
  return Transfer(xu, static_cast<std::uint8_t>(property.id), direction == KSPROPERTY_TYPE_SET, data);
}

// ---------------------------------------------------------------------------------------------------
// UvcPlatform

UvcPlatform::UvcPlatform() : ownSystem_(std::make_unique<PosixSystemCalls>()), system_(*ownSystem_) {}

// Devices bound here keep a reference to `system`, so it must outlive this platform and every
// UvcDevice it hands out.
UvcPlatform::UvcPlatform(SystemCalls& system) : system_(system) {}

// Records the text for LastError; unlike UvcDevice::Fail, no path or errno is added.
HResult UvcPlatform::Fail(HResult result, std::string text) {
  lastError_ = std::move(text);
  return result;
}

// Clears the previous list first, so indices from an earlier enumeration no longer hold.
HResult UvcPlatform::EnumerateDevices(std::size_t& count) {
  count = 0;
  cameras_.clear();
  lastError_.clear();
  std::vector<std::string> names;
  if (const int error = system_.ListDirectory(kDevDirectory, names); error != 0)
    return Fail(kE_FAIL, std::string("cannot list ") + kDevDirectory + " (" + ErrnoText(error) + ")");

  std::vector<std::pair<unsigned, std::string>> nodes;
  for (const auto& name : names)
    if (const auto number = VideoNodeNumber(name)) nodes.emplace_back(*number, std::string(kDevDirectory) + "/" + name);
  // Sorted by number, so video2 comes before video10, which a text sort would reverse.
  std::sort(nodes.begin(), nodes.end());

  bool permissionDenied = false;
  std::string notes;
  for (const auto& [number, path] : nodes) {
    const SysResult opened = system_.Open(path, kOpenFlags);
    // Each node that cannot be opened adds a line to the notes and never stops the scan.
    if (opened.value < 0) {
      // A node that vanished since the listing is no camera of this enumeration; others are told.
      if (OpenResult(opened.error) == kE_DEVICE_NOT_CONNECTED) continue;
      permissionDenied |= OpenResult(opened.error) == kE_ACCESSDENIED;
      if (!notes.empty()) notes += "\n";
      notes += OpenResult(opened.error) == kE_ACCESSDENIED ? PermissionText(path, opened.error)
                                                           : "cannot open " + path + " (" + ErrnoText(opened.error) + ")";
      continue;
    }
    const int fd = static_cast<int>(opened.value);
    v4l2_capability caps{};
    const SysResult queried = system_.Ioctl(fd, VIDIOC_QUERYCAP, &caps);
    // The probe's descriptor is closed at once; BindDevice opens the node again when it is needed.
    system_.Close(fd);
    // A node whose QUERYCAP fails, or that is not a UVC capture node, is skipped without a note.
    if (queried.value != 0 || !IsUvcCapture(caps)) continue;
    cameras_.push_back({path, FixedText(caps.card, sizeof caps.card), FixedText(caps.bus_info, sizeof caps.bus_info)});
  }
  // The notes stay in LastError even when cameras were found, for example one camera that opened
  // and one node that was refused.
  lastError_ = notes;
  count = cameras_.size();
  // S_OK with at least one camera; E_ACCESSDENIED when there were none but some node was refused;
  // otherwise S_FALSE, with other open failures only in the notes.
  if (count > 0) return kS_OK;
  if (permissionDenied) return kE_ACCESSDENIED;  // there may well be a camera behind the refusal
  return kS_FALSE;
}

HResult UvcPlatform::ReadFriendlyName(std::size_t index, std::string& name) {
  if (index >= cameras_.size()) return kE_INVALIDARG;
  name = cameras_[index].card;
  return kS_OK;
}

HResult UvcPlatform::ReadDevicePath(std::size_t index, std::string& path) {
  if (index >= cameras_.size()) return kE_INVALIDARG;
  path = cameras_[index].path;
  return kS_OK;
}

// `device` is reset first, so on failure it is null and LastError says why.
HResult UvcPlatform::BindDevice(std::size_t index, std::unique_ptr<BoundDevice>& device) {
  device.reset();
  lastError_.clear();
  if (index >= cameras_.size()) return Fail(kE_INVALIDARG, "no device " + std::to_string(index));
  const Camera& camera = cameras_[index];
  const SysResult opened = system_.Open(camera.path, kOpenFlags);
  if (opened.value < 0) {
    const HResult r = OpenResult(opened.error);
    return Fail(r, r == kE_ACCESSDENIED ? PermissionText(camera.path, opened.error)
                                        : "cannot open " + camera.path + " (" + ErrnoText(opened.error) + ")");
  }
  const int fd = static_cast<int>(opened.value);
  v4l2_capability caps{};
  const SysResult queried = system_.Ioctl(fd, VIDIOC_QUERYCAP, &caps);
  // The node number may belong to another device by now (a camera unplugged and another plugged
  // in), so the driver, bus info and card must all still match the enumeration.
  if (queried.value != 0 || !IsUvcCapture(caps) || FixedText(caps.bus_info, sizeof caps.bus_info) != camera.busInfo ||
      FixedText(caps.card, sizeof caps.card) != camera.card) {
    system_.Close(fd);
    return Fail(kE_DEVICE_NOT_CONNECTED, camera.path + " is no longer the camera \"" + camera.card + "\" found by the enumeration");
  }
  std::optional<VideoControlInterface> topology;
  std::string topologyError;
  // A topology that cannot be read does not fail the bind: the device is made anyway, and its node
  // requests report topologyError.
  ReadTopology(fd, topology, topologyError);
  device = std::make_unique<UvcDevice>(system_, fd, camera.path, std::move(topology), std::move(topologyError));
  return kS_OK;
}

// Every failure returns E_FAIL without setting LastError.
HResult UvcPlatform::ReadUsbLocation(std::size_t index, UsbLocation& location) {
  if (index >= cameras_.size()) return kE_INVALIDARG;
  const std::string& path = cameras_[index].path;
  // "/dev/video0" gives "video0"; a path with no slash gives itself, since npos + 1 wraps to 0.
  const std::string node = path.substr(path.find_last_of('/') + 1);
  std::string interfaceDir;
  if (system_.ResolvePath(std::string(kSysVideo4Linux) + "/" + node + "/device", interfaceDir) != 0) return kE_FAIL;
  // The link leads to the interface the driver bound, right below the USB device on its port.
  const auto slash = interfaceDir.find_last_of('/');
  if (slash == std::string::npos) return kE_FAIL;
  const std::string usbDevice = interfaceDir.substr(0, slash);
  const std::string port = UsbPortFromSysfsPath(interfaceDir);
  // The port must be the last component of the interface's parent, so that the interface sits
  // directly below the USB device that holds idVendor and idProduct.
  if (port.empty() || !usbDevice.ends_with("/" + port)) return kE_FAIL;
  std::uint16_t ids[2] = {};
  const char* names[2] = {"/idVendor", "/idProduct"};
  for (std::size_t i = 0; i < 2; ++i) {
    std::vector<std::uint8_t> text;
    if (system_.ReadFile(usbDevice + names[i], kMaxAttributeBytes, text) != 0) return kE_FAIL;
    const auto id = ParseUsbIdAttribute(text);
    if (!id) return kE_FAIL;
    ids[i] = *id;
  }
  location.port = port;
  location.vendorId = ids[0];
  location.productId = ids[1];
  return kS_OK;
}

// The node's character device leads through sysfs to its VideoControl interface (the driver binds
// there) and to the USB device above it, whose `descriptors` hold that interface's units.
void UvcPlatform::ReadTopology(int fd, std::optional<VideoControlInterface>& topology, std::string& error) {
  // On each failure it writes `error` and returns with `topology` left empty; `topology` is set
  // only at the very end.
  struct stat status {};
  if (const SysResult r = system_.Fstat(fd, status); r.value != 0) {
    error = "cannot stat the video node (" + ErrnoText(r.error) + ")";
    return;
  }
  if (!S_ISCHR(status.st_mode)) {
    error = "the video node is not a character device";
    return;
  }
  // The device's major and minor numbers name its sysfs entry, for example "81:0", whose device
  // link leads to the bound interface.
  const std::string link = std::string(kSysCharDevices) + "/" + std::to_string(major(status.st_rdev)) + ":" +
                           std::to_string(minor(status.st_rdev)) + "/device";
  std::string interfaceDir;
  if (const int e = system_.ResolvePath(link, interfaceDir); e != 0) {
    error = "cannot follow " + link + " (" + ErrnoText(e) + ")";
    return;
  }
  const auto slash = interfaceDir.find_last_of('/');
  // A resolved path with no slash, or only the root one, has no parent directory for the USB
  // device.
  if (slash == std::string::npos || slash == 0) {
    error = link + " leads to " + interfaceDir + ", which has no parent USB device";
    return;
  }
  const std::string usbDevice = interfaceDir.substr(0, slash);

  struct Attribute {
    std::string path;
    unsigned base;
    std::uint8_t value = 0;
  };
  Attribute interfaceNumber{interfaceDir + "/bInterfaceNumber", 16};  // sysfs writes it as two hex digits
  // bConfigurationValue is written in decimal, unlike the interface number.
  Attribute configurationValue{usbDevice + "/bConfigurationValue", 10};
  // Reads the interface number first; the first failed read or parse ends the topology with its
  // message.
  for (Attribute* a : {&interfaceNumber, &configurationValue}) {
    std::vector<std::uint8_t> text;
    if (const int e = system_.ReadFile(a->path, kMaxAttributeBytes, text); e != 0) {
      error = "cannot read " + a->path + " (" + ErrnoText(e) + ")";
      return;
    }
    const auto value = ParseAttribute(text, a->base);
    if (!value) {
      error = a->path + " does not hold a number (the camera may be unconfigured)";
      return;
    }
    a->value = *value;
  }

  const std::string descriptorsPath = usbDevice + "/descriptors";
  std::vector<std::uint8_t> blob;
  if (const int e = system_.ReadFile(descriptorsPath, kMaxDescriptorBytes, blob); e != 0) {
    error = "cannot read " + descriptorsPath + " (" + ErrnoText(e) + ")";
    return;
  }
  const DescriptorParse parse = ParseUsbDescriptors(blob);
  if (!parse.Ok()) {
    error = descriptorsPath + ": " + parse.error;
    return;
  }
  // The descriptors may hold several configurations, so the interface is looked up by both the
  // active configuration and the interface number.
  const VideoControlInterface* vc = FindVideoControl(parse, configurationValue.value, interfaceNumber.value);
  if (vc == nullptr) {
    error = descriptorsPath + " has no VideoControl interface " + std::to_string(interfaceNumber.value) +
            " in configuration " + std::to_string(configurationValue.value);
    return;
  }
  // Copied out, because the parse and its interfaces are local to this call.
  topology = *vc;
}

}  // namespace torvane::platform::uvc
