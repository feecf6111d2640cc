/*
 * Answers endpoint-0 control requests for one simulated camera: it builds the device,
 * configuration and string descriptors in code, and routes each setup packet by request type and
 * interface number to a standard, VideoControl or VideoStreaming handler. Extension-unit SET_CUR
 * and GET_CUR go to the simulator as topology property requests through the bound device, with the
 * simulator's virtual clock first brought up to real elapsed time. Any refusal stores a request
 * error code that a later GET_CUR of the error code control reports. Control is the single entry
 * point: it clips IN answers to wLength and logs one line per request.
 */
#include "simcam/usbip/UvcGadget.h"

#include <algorithm>
#include <cstdio>

#include "platform/RequestTrace.h"

namespace torvane::simcam::usbip {

namespace {

using Bytes = std::vector<std::uint8_t>;

// Little-endian, low byte first: 0x0200 is pushed as 0x00, 0x02.
void Put16(Bytes& b, std::uint16_t v) {
  b.push_back(static_cast<std::uint8_t>(v));
  b.push_back(static_cast<std::uint8_t>(v >> 8));
}

void Put32(Bytes& b, std::uint32_t v) {
  for (int i = 0; i < 4; ++i) b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

// Standard requests and descriptor types.
constexpr std::uint8_t kGetStatus = 0x00;
constexpr std::uint8_t kClearFeature = 0x01;
constexpr std::uint8_t kSetFeature = 0x03;
constexpr std::uint8_t kGetDescriptor = 0x06;
constexpr std::uint8_t kGetConfiguration = 0x08;
constexpr std::uint8_t kSetConfiguration = 0x09;
constexpr std::uint8_t kGetInterface = 0x0A;
constexpr std::uint8_t kSetInterface = 0x0B;
constexpr std::uint8_t kDtDevice = 0x01;
constexpr std::uint8_t kDtConfiguration = 0x02;
constexpr std::uint8_t kDtString = 0x03;
constexpr std::uint8_t kDtInterface = 0x04;
constexpr std::uint8_t kDtEndpoint = 0x05;
constexpr std::uint8_t kDtInterfaceAssociation = 0x0B;
constexpr std::uint8_t kCsInterface = 0x24;

// In bmRequestType, bits 5-6 carry the request type and bits 0-4 the recipient, so
// class-to-interface is (0x20 | 0x01).
constexpr std::uint8_t kTypeMask = 0x60;
constexpr std::uint8_t kTypeStandard = 0x00;
constexpr std::uint8_t kTypeClass = 0x20;
constexpr std::uint8_t kRecipientMask = 0x1F;
constexpr std::uint8_t kRecipientInterface = 0x01;

constexpr std::uint8_t kClassVideo = 0x0E;
constexpr std::uint8_t kSubclassControl = 0x01;
constexpr std::uint8_t kSubclassStreaming = 0x02;
constexpr std::uint8_t kSubclassCollection = 0x03;

// VideoControl: the request error code control, addressed to the interface itself (entity 0).
constexpr std::uint8_t kRequestErrorCodeControl = 0x02;
// VideoStreaming: probe and commit.
constexpr std::uint8_t kProbeControl = 0x01;
constexpr std::uint8_t kCommitControl = 0x02;
constexpr std::size_t kProbeLength = 26;  // the video class 1.0 layout

// Request error codes.
constexpr std::uint8_t kErrorInvalidControl = 6;
constexpr std::uint8_t kErrorInvalidRequest = 7;

// GET_INFO bits.
constexpr std::uint8_t kInfoGet = 0x01;
constexpr std::uint8_t kInfoSet = 0x02;

constexpr std::uint8_t kStringManufacturer = 1;
constexpr std::uint8_t kStringProduct = 2;
constexpr std::uint8_t kStringSerial = 3;

constexpr std::uint16_t kWidth = 640;
constexpr std::uint16_t kHeight = 480;
constexpr std::uint32_t kFrameInterval = 333333;  // 30 frames a second, in 100 ns
// At two bytes a pixel, one frame is 640 * 480 * 2 = 614400 bytes. That value feeds the probe's
// dwMaxVideoFrameSize and the frame descriptor's sizes and bit rates.
constexpr std::uint32_t kFrameBytes = kWidth * kHeight * 2;
constexpr std::uint16_t kBulkPacket = 512;

// Only shortens. An answer shorter than wLength is returned whole, so the host gets fewer bytes
// than it asked for.
Bytes Clip(Bytes data, std::uint16_t wLength) {
  if (data.size() > wLength) data.resize(wLength);
  return data;
}

ControlOutcome Answer(Bytes data = {}) { return {ControlOutcome::Kind::Answer, std::move(data)}; }
ControlOutcome Stall() { return {ControlOutcome::Kind::Stall, {}}; }

// The one negotiable setting this device offers: format 1, frame 1, 30 frames a second, with bulk
// payloads of one 512-byte packet. It is the initial probe and commit value and every GET_MIN,
// GET_MAX and GET_DEF answer.
Bytes InitialProbe() {
  Bytes p;
  Put16(p, 0);                // bmHint
  p.push_back(1);             // bFormatIndex
  p.push_back(1);             // bFrameIndex
  Put32(p, kFrameInterval);   // dwFrameInterval
  Put16(p, 0);                // wKeyFrameRate
  Put16(p, 0);                // wPFrameRate
  Put16(p, 0);                // wCompQuality
  Put16(p, 0);                // wCompWindowSize
  Put16(p, 0);                // wDelay
  Put32(p, kFrameBytes);      // dwMaxVideoFrameSize
  Put32(p, kBulkPacket);      // dwMaxPayloadTransferSize
  return p;
}

}  // namespace

// Multi-byte fields are little-endian. For example, b[6] = 0x12 and b[7] = 0x00 give wLength 18.
SetupPacket SetupPacket::FromBytes(std::span<const std::uint8_t, 8> b) {
  SetupPacket s;
  s.bmRequestType = b[0];
  s.bRequest = b[1];
  s.wValue = static_cast<std::uint16_t>(b[2] | b[3] << 8);
  s.wIndex = static_cast<std::uint16_t>(b[4] | b[5] << 8);
  s.wLength = static_cast<std::uint16_t>(b[6] | b[7] << 8);
  return s;
}

// Selectors outside the table get 0. ExtensionUnit never reaches that case, because it rejects
// unannounced selectors first.
std::uint16_t ControlLength(std::uint8_t selector) {
  switch (selector) {
    case kSelectorRegister: return 4;
    case kSelectorTarget: return 8;
    // The window's 11-byte and 12-byte forms both fit in a 12-byte control: the driver pads.
    case kSelectorWindow:
    case kSelectorBlockRead:
    case kSelectorDeviceInfo: return 12;
    default: return 0;
  }
}

UvcGadget::UvcGadget(SimCamera& sim, std::size_t device, GadgetOptions options, platform::Clock* realTime,
                     std::ostream* log)
    : sim_(sim),
      device_(device),
      options_(std::move(options)),
      realTime_(realTime),
      realStartMs_(realTime ? realTime->NowMs() : 0),
      log_(log),
      unitNode_(sim.Config().devices[device].extensionUnitNode),
      probe_(InitialProbe()),
      commit_(InitialProbe()) {
  // bmControls_ gets bit (s - 1) for each selector s the camera reports. For example, selector 3
  // sets 0x04. The loop assumes the selectors from kSelectorRegister to kSelectorDeviceInfo are
  // contiguous.
  sim_.BindDevice(device_, bound_);
  for (std::uint8_t s = kSelectorRegister; s <= kSelectorDeviceInfo; ++s)
    if (sim_.Camera(device_).HasSelector(s)) bmControls_ |= static_cast<std::uint8_t>(1u << (s - 1));
}

std::vector<std::uint8_t> UvcGadget::DeviceDescriptor() const {
  Bytes d{18, kDtDevice};
  Put16(d, 0x0200);  // USB 2.0
  d.push_back(0xEF);  // miscellaneous: the interface association descriptor groups the two interfaces
  d.push_back(0x02);
  d.push_back(0x01);
  d.push_back(64);  // bMaxPacketSize0
  Put16(d, options_.vendorId);
  Put16(d, options_.productId);
  Put16(d, 0x0100);  // bcdDevice
  d.push_back(kStringManufacturer);
  d.push_back(kStringProduct);
  d.push_back(kStringSerial);
  d.push_back(1);  // bNumConfigurations
  return d;
}

std::vector<std::uint8_t> UvcGadget::ConfigurationDescriptor() const {
  // The VideoControl interface's class-specific descriptors.
  Bytes vc;
  // wTotalLength (bytes 5-6) is left zero here and filled in once every VideoControl descriptor
  // has been appended.
  const Bytes header{13, kCsInterface, 0x01, 0x00, 0x01 /* bcdUVC 1.00 */, 0, 0 /* wTotalLength */,
                     0x00, 0x6C, 0xDC, 0x02 /* dwClockFrequency 48 MHz */, 1 /* bInCollection */,
                     kStreamingInterface};
  vc.insert(vc.end(), header.begin(), header.end());
  const Bytes camera{18, kCsInterface, 0x02, kCameraTerminalId, 0x01, 0x02 /* ITT_CAMERA */, 0, 0,
                     0, 0, 0, 0, 0, 0, 3, 0, 0, 0};
  vc.insert(vc.end(), camera.begin(), camera.end());
  const Bytes processing{11, kCsInterface, 0x05, kProcessingUnitId, kCameraTerminalId, 0, 0, 2, 0, 0, 0};
  vc.insert(vc.end(), processing.begin(), processing.end());
  Bytes xu{26, kCsInterface, 0x06, kExtensionUnitId};
  const auto guid = kExtensionUnitSet.ToWire();
  xu.insert(xu.end(), guid.begin(), guid.end());
  xu.push_back(5);  // bNumControls
  xu.push_back(1);  // bNrInPins
  xu.push_back(kProcessingUnitId);
  xu.push_back(1);  // bControlSize
  xu.push_back(bmControls_);
  xu.push_back(0);  // iExtension
  vc.insert(vc.end(), xu.begin(), xu.end());
  const Bytes output{9, kCsInterface, 0x03, kOutputTerminalId, 0x01, 0x01 /* TT_STREAMING */, 0,
                     kExtensionUnitId, 0};
  vc.insert(vc.end(), output.begin(), output.end());
  // The VideoControl wTotalLength counts the 13-byte header itself plus every unit and terminal
  // after it in vc.
  vc[5] = static_cast<std::uint8_t>(vc.size());
  vc[6] = static_cast<std::uint8_t>(vc.size() >> 8);

  // The VideoStreaming interface's.
  Bytes vs;
  const Bytes input{14, kCsInterface, 0x01, 1 /* bNumFormats */, 0, 0 /* wTotalLength */,
                    0x81 /* bEndpointAddress */, 0, kOutputTerminalId /* bTerminalLink */, 0, 0, 0,
                    1 /* bControlSize */, 0};
  vs.insert(vs.end(), input.begin(), input.end());
  const Bytes format{11, kCsInterface, 0x06 /* VS_FORMAT_MJPEG */, 1, 1, 0x01, 1, 0, 0, 0, 0};
  vs.insert(vs.end(), format.begin(), format.end());
  Bytes frame{30, kCsInterface, 0x07 /* VS_FRAME_MJPEG */, 1, 0};
  Put16(frame, kWidth);
  Put16(frame, kHeight);
  // 614400 bytes * 8 bits * 30 frames = 147456000 bits a second, which fits in 32 bits.
  Put32(frame, kFrameBytes * 8 * 30);  // dwMinBitRate
  Put32(frame, kFrameBytes * 8 * 30);  // dwMaxBitRate
  Put32(frame, kFrameBytes);           // dwMaxVideoFrameBufferSize
  Put32(frame, kFrameInterval);        // dwDefaultFrameInterval
  frame.push_back(1);                  // bFrameIntervalType: one discrete interval
  Put32(frame, kFrameInterval);
  vs.insert(vs.end(), frame.begin(), frame.end());
  // The VideoStreaming wTotalLength sits at bytes 4-5. Here it is 14 + 11 + 30 = 55.
  vs[4] = static_cast<std::uint8_t>(vs.size());
  vs[5] = static_cast<std::uint8_t>(vs.size() >> 8);

  Bytes c{9, kDtConfiguration, 0, 0, 2 /* bNumInterfaces */, 1 /* bConfigurationValue */, 0,
          0x80 /* bus powered */, 250 /* 500 mA */};
  const Bytes association{8, kDtInterfaceAssociation, kControlInterface, 2, kClassVideo, kSubclassCollection, 0, 0};
  c.insert(c.end(), association.begin(), association.end());
  const Bytes vcInterface{9, kDtInterface, kControlInterface, 0, 0, kClassVideo, kSubclassControl, 0, 0};
  c.insert(c.end(), vcInterface.begin(), vcInterface.end());
  c.insert(c.end(), vc.begin(), vc.end());
  const Bytes vsInterface{9, kDtInterface, kStreamingInterface, 0, 1, kClassVideo, kSubclassStreaming, 0, 0};
  c.insert(c.end(), vsInterface.begin(), vsInterface.end());
  c.insert(c.end(), vs.begin(), vs.end());
  Bytes endpoint{7, kDtEndpoint, 0x81, 0x02 /* bulk */};
  Put16(endpoint, kBulkPacket);
  endpoint.push_back(0);
  c.insert(c.end(), endpoint.begin(), endpoint.end());
  // wTotalLength covers the whole configuration tree: 9 + 8 + 9 + vc + 9 + 55 + 7 bytes. A host
  // that first asks with wLength 9 receives only this header, through Clip, and learns the full
  // size from it.
  c[2] = static_cast<std::uint8_t>(c.size());
  c[3] = static_cast<std::uint8_t>(c.size() >> 8);
  return c;
}

std::vector<std::uint8_t> UvcGadget::StringDescriptor(std::uint8_t index) const {
  std::string text;
  switch (index) {
    // Index 0 is the language ID list, not a string. An unknown index gives an empty result, which
    // Standard turns into a stall.
    case 0: return {4, kDtString, 0x09, 0x04};  // English (United States)
    case kStringManufacturer: text = "Zidiz"; break;
    case kStringProduct: text = sim_.Config().devices[device_].friendlyName; break;
    case kStringSerial: text = options_.serialNumber; break;
    default: return {};
  }
  // Capping the text at 126 characters keeps bLength at most 2 + 2 * 126 = 254, so it fits its
  // single byte. Each character becomes a 16-bit unit, so 'A' is sent as 0x41 0x00.
  text.resize(std::min<std::size_t>(text.size(), 126));
  Bytes d{static_cast<std::uint8_t>(2 + 2 * text.size()), kDtString};
  for (const char ch : text) Put16(d, static_cast<std::uint8_t>(ch));  // the names are ASCII
  return d;
}

bool UvcGadget::IsUnitTransfer(const SetupPacket& s) {
  // The low byte of wIndex is the interface and the high byte the entity. This matches the routing
  // that reaches ExtensionUnit, but it ignores the length checks that unitTransfers_ depends on.
  return (s.bmRequestType & (kTypeMask | kRecipientMask)) == (kTypeClass | kRecipientInterface) &&
         (s.wIndex & 0xFF) == kControlInterface && (s.wIndex >> 8) == kExtensionUnitId &&
         (s.bRequest == kSetCur || s.bRequest == kGetCur);
}

ControlOutcome UvcGadget::Control(const SetupPacket& setup, std::span<const std::uint8_t> out) {
  // Counts every request, stalled or answered.
  ++controlRequests_;
  ControlOutcome outcome;
  const std::uint8_t type = setup.bmRequestType & kTypeMask;
  const std::uint8_t recipient = setup.bmRequestType & kRecipientMask;
  if (type == kTypeStandard) {
    outcome = Standard(setup);
  } else if (type == kTypeClass && recipient == kRecipientInterface && (setup.wIndex & 0xFF) == kControlInterface) {
    outcome = ControlInterface(setup, out);
  } else if (type == kTypeClass && recipient == kRecipientInterface && (setup.wIndex & 0xFF) == kStreamingInterface) {
    outcome = StreamingInterface(setup, out);
  } else {
    outcome = Stall();
  }
  // Clipping applies only to IN answers. OUT requests answer with empty data.
  if (outcome.kind == ControlOutcome::Kind::Answer && setup.In()) outcome.data = Clip(outcome.data, setup.wLength);
  Log(setup, out, outcome);
  return outcome;
}

// The interface handlers use wIndex and wValue. Here only the descriptor type in the high byte of
// wValue and the index in its low byte select the answer.
ControlOutcome UvcGadget::Standard(const SetupPacket& s) {
  switch (s.bRequest) {
    case kGetDescriptor:
      switch (s.wValue >> 8) {
        case kDtDevice: return Answer(DeviceDescriptor());
        case kDtConfiguration: return (s.wValue & 0xFF) == 0 ? Answer(ConfigurationDescriptor()) : Stall();
        case kDtString: {
          Bytes d = StringDescriptor(static_cast<std::uint8_t>(s.wValue & 0xFF));
          return d.empty() ? Stall() : Answer(std::move(d));
        }
        default: return Stall();  // no device qualifier (high speed only), no BOS (USB 2.0)
      }
    case kSetConfiguration:
      // Only configuration values 0 and 1 are accepted. GET_CONFIGURATION then reports the stored
      // value.
      if ((s.wValue & 0xFF) > 1) return Stall();
      configuration_ = static_cast<std::uint8_t>(s.wValue & 0xFF);
      return Answer();
    case kGetConfiguration: return Answer({configuration_});
    // Each interface has only alternate setting 0, so GET_INTERFACE always answers 0.
    case kSetInterface: return (s.wValue == 0 && (s.wIndex & 0xFF) <= kStreamingInterface) ? Answer() : Stall();
    case kGetInterface: return Answer({0});
    case kGetStatus: return Answer({0, 0});
    // Features are acknowledged but change no state.
    case kClearFeature:
    case kSetFeature: return Answer();
    default: return Stall();
  }
}

// The stored code stays until a successful extension-unit transfer clears it. GET_CUR of the error
// code control reads it without resetting it.
ControlOutcome UvcGadget::Refuse(std::uint8_t code) {
  errorCode_ = code;
  return Stall();
}

ControlOutcome UvcGadget::ControlInterface(const SetupPacket& s, std::span<const std::uint8_t> out) {
  const std::uint8_t entity = static_cast<std::uint8_t>(s.wIndex >> 8);
  const std::uint8_t selector = static_cast<std::uint8_t>(s.wValue >> 8);
  if (entity == kExtensionUnitId) return ExtensionUnit(s, out);
  if (entity == 0 && selector == kRequestErrorCodeControl) {
    if (s.bRequest == kGetInfo) return Answer({kInfoGet});
    if (s.bRequest != kGetCur) return Refuse(kErrorInvalidRequest);
    // With no configured error code, this control stalls whenever an error is pending. It does so
    // without calling Refuse, so the pending code is kept. With no error pending, it still answers
    // 0.
    if (!options_.errorCode && errorCode_ != 0) return Stall();
    return Answer({errorCode_});
  }
  return Refuse(kErrorInvalidControl);  // the terminals and the processing unit have no controls
}

ControlOutcome UvcGadget::StreamingInterface(const SetupPacket& s, std::span<const std::uint8_t> out) {
  const std::uint8_t selector = static_cast<std::uint8_t>(s.wValue >> 8);
  // Only probe and commit exist. Both share one 26-byte layout and the same request handling.
  if (selector != kProbeControl && selector != kCommitControl) return Refuse(kErrorInvalidControl);
  Bytes& control = selector == kProbeControl ? probe_ : commit_;
  switch (s.bRequest) {
    case kSetCur:
      // The stored value is taken verbatim with no negotiation or range checks. A later GET_CUR
      // returns exactly what the host set.
      if (out.size() != kProbeLength) return Refuse(kErrorInvalidRequest);
      control.assign(out.begin(), out.end());
      return Answer();
    case kGetCur: return Answer(control);
    case kGetMin:
    case kGetMax:
    case kGetDef: return Answer(InitialProbe());
    // GET_LEN answers two little-endian bytes, so 26 becomes {26, 0}.
    case kGetLen: return Answer({kProbeLength, 0});
    case kGetInfo: return Answer({kInfoGet | kInfoSet});
    default: return Refuse(kErrorInvalidRequest);
  }
}

ControlOutcome UvcGadget::ExtensionUnit(const SetupPacket& s, std::span<const std::uint8_t> out) {
  const std::uint8_t selector = static_cast<std::uint8_t>(s.wValue >> 8);
  // A selector the camera does not report is refused even if it lies in range, so bmControls_ and
  // this check always agree.
  if (selector < kSelectorRegister || selector > kSelectorDeviceInfo ||
      (bmControls_ & (1u << (selector - 1))) == 0)
    return Refuse(kErrorInvalidControl);
  const std::uint16_t length = ControlLength(selector);
  // The device info control is read-only. Every other announced control can be both read and
  // written.
  const std::uint8_t info = selector == kSelectorDeviceInfo ? kInfoGet : kInfoGet | kInfoSet;
  switch (s.bRequest) {
    case kGetLen: return Answer({static_cast<std::uint8_t>(length), static_cast<std::uint8_t>(length >> 8)});
    case kGetInfo: return Answer({info});
    case kGetMin:
    case kGetMax:
    case kGetRes:
    // Range queries answer all-zero buffers of the control's length, without asking the simulator.
    case kGetDef: return Answer(Bytes(length, 0));
    case kSetCur:
    case kGetCur: break;
    default: return Refuse(kErrorInvalidRequest);
  }
  const bool set = s.bRequest == kSetCur;
  // The driver must ask for exactly the control's length, and a SET_CUR must carry that many
  // bytes. Requests refused here are not counted as unit transfers.
  if (s.wLength != length || (set && out.size() != length)) return Refuse(kErrorInvalidRequest);
  ++unitTransfers_;
  if (realTime_ != nullptr) {
    // Times are real milliseconds since the gadget was built. The virtual clock only moves
    // forward. For example, real 1500 against virtual 1200 advances it by 300; a clock already
    // ahead is left alone.
    const std::uint64_t real = realTime_->NowMs() - realStartMs_;
    if (unitTransfers_ == 1) firstUnitMs_ = real;
    lastUnitMs_ = real;
    platform::VirtualClock& clock = sim_.Clock(device_);  // the camera's own, or the simulator's
    if (real > clock.NowMs()) clock.Advance(real - clock.NowMs());
  }
  platform::KsNodeProperty property;
  property.set = kExtensionUnitSet;
  property.id = selector;
  property.flags = (set ? platform::KSPROPERTY_TYPE_SET : platform::KSPROPERTY_TYPE_GET) |
                   platform::KSPROPERTY_TYPE_TOPOLOGY;
  property.nodeId = unitNode_;
  // A GET sends a zero-filled buffer of the control's length. The answer is whatever payload holds
  // after KsProperty returns.
  Bytes payload = set ? Bytes(out.begin(), out.end()) : Bytes(length, 0);
  const platform::HResult r = bound_->KsProperty(property, payload);
  // An unplugged camera produces no answer and no error code; the link is expected to drop the
  // connection.
  if (r == platform::kE_DEVICE_NOT_CONNECTED) return {ControlOutcome::Kind::Unplug, {}};
  if (r != platform::kS_OK) return Refuse(options_.errorCode.value_or(kErrorInvalidRequest));
  errorCode_ = 0;
  // Because unitTransfers_ is at least 1 by this point, shortAnswerAt 0 never matches. With a
  // 12-byte control, the chosen GET_CUR returns 6 bytes.
  if (!set && unitTransfers_ == options_.shortAnswerAt) payload.resize(length / 2);
  return set ? Answer() : Answer(std::move(payload));
}

// Writes one line per request: the setup fields in hex, the OUT bytes, then the IN bytes, "stall"
// or "unplug".
void UvcGadget::Log(const SetupPacket& s, std::span<const std::uint8_t> out, const ControlOutcome& o) {
  if (log_ == nullptr) return;
  char setup[64];
  std::snprintf(setup, sizeof setup, "%02x %02x %04x %04x %u", s.bmRequestType, s.bRequest, s.wValue, s.wIndex,
                s.wLength);
  *log_ << setup << " out=" << platform::HexBytes(out) << ' ';
  switch (o.kind) {
    case ControlOutcome::Kind::Answer: *log_ << "in=" << platform::HexBytes(o.data); break;
    // The code shown is errorCode_ as it stands. Stalls from Standard or Control's fallback do not
    // update it, so it may come from an earlier refusal.
    case ControlOutcome::Kind::Stall: *log_ << "stall code=" << static_cast<unsigned>(errorCode_); break;
    case ControlOutcome::Kind::Unplug: *log_ << "unplug"; break;
  }
  *log_ << '\n';
}

}  // namespace torvane::simcam::usbip
