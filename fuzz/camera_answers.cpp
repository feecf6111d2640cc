// The camera's answers: burn, erase, export and the firmware version against a simulated camera whose
// every answer passes through the fuzzer on its way to the tool. The simulated camera holds the truth
// (its flash); the fuzzer decides, call by call, what the tool is told. Time is the simulator's virtual
// clock: nothing sleeps for real.
//
// Input:
//   byte 0   bits 0-1 the operation: burn, erase, export, version; bit 2 the burn's full verification,
//            or the export into a file the caller names; bit 3 the lying camera (below); bits 4-5 the
//            chip id's property-set fallback of the controller (absent, refused, first, second)
//   byte 1   the flash part: an index into the simulator's catalogue
//   byte 2   how many patches (modulo 8) are laid over the flash's starting contents, then each patch:
//            offset (3 bytes, big-endian, modulo 131072), count (1), count bytes. The flash starts
//            with the sample image (the burn's: with its complement, so that every byte the burn fails
//            to erase or program shows) under those patches.
//   then     the script of answers, one record after another until the input ends (every call after
//            that is answered as the camera answers): a skip (1 byte below 0x80, else 2 bytes
//            big-endian with the top bit cleared) of calls answered truly, then an action byte (its
//            low 3 bits the kind, the rest a parameter) for the call after them, and its arguments:
//              pass            nothing more (a record that only skips)
//              fail unsent     the call fails with a result code and never reaches the camera
//              fail carried    the camera acts on the call, but the tool gets a failure
//              delay           the camera takes 2 bytes' worth of milliseconds, then answers truly
//              unplug          this call and every later one fail unsent: the camera is gone
//              forge           (the lying camera only) the call is carried and answered kS_OK, but
//                              the answer is changed: k bytes written into it at a position, or a
//                              topology, count, name or path of the fuzzer's
//            The result code is one of a table or, for the parameter's last value, 4 bytes of input
//            (kS_OK becomes E_FAIL: a failure never reads as success). A failed get's payload is
//            filled with a byte of input: the tool must use nothing of it. A "call" is every answer of
//            the platform: enumeration, names, paths, binding, node count and types, the property-set
//            interface and every property request.
//
// What must hold, with every camera:
//   - the operation ends: at most kCallBound calls plus kCallsPerFault for each scripted record, and
//     at most kTimeBoundMs of virtual time plus the delays scripted (a loop that never gives up on a
//     failing or lying camera breaks this; one that spins without a call hits the fuzzer's timeout);
//   - HighBankFlag and the back end's read bank are the low bank again afterwards;
//   - a failure says why (a message; the burn, erase and export report a failure);
//   - an export that fails leaves no file behind, not even a temporary one; one that succeeds leaves
//     exactly its file, inside the directory it was given, 128 KiB long, its last group 0xFF (never read);
//   - a version that succeeds shows exactly one box, captioned "Get F/W Version".
// With the honest camera (it may fail a call, lose an answer, be slow, or vanish, but never answers
// kS_OK with bytes other than its own):
//   - a burn that reports success leaves the flash equal to the image (the group at 0x1FFF8, never
//     programmed, blank): a part smaller than the image cannot report success;
//   - an erase that reports success leaves the whole flash blank;
//   - an export that reports success wrote exactly what the flash holds (what a 64 KiB part answers:
//     its lower half twice; an empty socket or a part the controller cannot read: 0xFF), under the name the firmware information gives or
//     the default one;
//   - a version that reports success shows the text the flash's firmware information gives.
// With the lying camera these cannot hold: a camera that answers the expected bytes for every read
// hides any flash. What still holds there is the weaker promise of the full verification: a burn that
// verified every group and reports success leaves every group as the image has it, except one whose
// image bytes the camera itself forged into an answer (it was told, read back, exactly those bytes).
// Sets are never forged (answered kS_OK without being carried): a camera that ignores writes it
// acknowledges and then reads back what the tool expects cannot be told from a good one by any check.
#ifdef _WIN32
#include <process.h>
#else
#include <unistd.h>
#endif

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <span>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "fuzz/FuzzSupport.h"
#include "operations/CameraContext.h"
#include "operations/FirmwareInfo.h"
#include "operations/Operations.h"
#include "rom/SampleImage.h"
#include "simcam/SimCamera.h"

namespace {

using namespace torvane;
using fuzz::Reader;
using platform::HResult;

namespace fs = std::filesystem;

constexpr std::size_t kImageSize = operations::kFlashSize;
constexpr std::size_t kLastGroup = 0x1FFF8;  // never programmed, never exported
constexpr std::size_t kGroup = 8;

// An honest export (the flash read twice, one request per group) is some 33,000 calls, a burn with full
// verification some 34,000, an erase (polling its busy wait) some 20,000. Every
// scripted record may cost a bounded number more: a failed call stops the operation, a forged answer
// makes the tool read or wait a little longer (at most one busy wait, 10,000 polls of a few calls).
constexpr std::uint64_t kCallBound = 100'000;
constexpr std::uint64_t kCallsPerFault = 60'000;
// The longest honest wait is a chip erase of a few seconds; a forged busy status adds at most one busy
// wait (10 s) or one port wait (1 s) per record.
constexpr std::uint64_t kTimeBoundMs = 60'000;
constexpr std::uint64_t kTimePerFaultMs = 11'000;

enum class Kind : std::uint8_t { Pass, FailUnsent, FailCarried, Delay, Unplug, Forge };

struct Answer {
  Kind kind = Kind::Pass;
  HResult code = platform::kS_OK;
  std::uint8_t fill = 0;            // a failed get's payload
  std::uint32_t delayMs = 0;        // delay: how long the camera takes
  std::uint8_t at = 0;              // forge: where the bytes go, or the value of a count or type
  std::vector<std::uint8_t> bytes;  // forge: what is written, or the text of a name or path
};

constexpr std::array<HResult, 7> kCodes{platform::kE_FAIL,
                                        platform::kE_PROP_ID_UNSUPPORTED,
                                        platform::kE_DEVICE_NOT_CONNECTED,
                                        platform::kE_TIMEOUT,
                                        platform::kS_FALSE,
                                        platform::kE_INVALIDARG,
                                        2};

// The fuzzer's script, read a record at a time as the calls come.
class Script {
 public:
  Script(Reader& in, bool lying, platform::VirtualClock& clock) : in_(in), lying_(lying), clock_(clock) {}

  // The answer to the next call.
  Answer Next() {
    ++calls_;
    FUZZ_CHECK(calls_ <= kCallBound + kCallsPerFault * records_, "an operation ends within its bound of calls");
    FUZZ_CHECK(clock_.NowMs() - startMs_ <= kTimeBoundMs + kTimePerFaultMs * records_ + delayedMs_,
               "an operation ends within its bound of virtual time");
    if (unplugged_) return Failure(platform::kE_DEVICE_NOT_CONNECTED, 0);
    if (!pending_) {
      if (in_.Empty()) return {};
      ReadRecord();
    }
    if (skip_ > 0) {
      --skip_;
      return {};
    }
    Answer answer = std::move(*pending_);
    pending_.reset();
    if (answer.kind == Kind::Unplug) unplugged_ = true;
    if (answer.kind == Kind::Delay) {
      delayedMs_ += answer.delayMs;
      clock_.Advance(answer.delayMs);
    }
    return answer;
  }

  void Forged(std::span<const std::uint8_t> answer) { forged_.emplace_back(answer.begin(), answer.end()); }

  // Whether the camera forged an answer that holds `bytes`.
  bool WasForged(std::span<const std::uint8_t> bytes) const {
    return std::any_of(forged_.begin(), forged_.end(), [&](const std::vector<std::uint8_t>& answer) {
      return std::search(answer.begin(), answer.end(), bytes.begin(), bytes.end()) != answer.end();
    });
  }
  // The bounds count from here.
  void StartOperation() {
    calls_ = 0;
    records_ = 0;
    delayedMs_ = 0;
    startMs_ = clock_.NowMs();
  }

 private:
  static Answer Failure(HResult code, std::uint8_t fill) {
    Answer a;
    a.kind = Kind::FailUnsent;
    a.code = code;
    a.fill = fill;
    return a;
  }

  void ReadRecord() {
    ++records_;
    std::uint32_t skip = in_.Byte();
    if (skip >= 0x80) skip = (skip & 0x7F) << 8 | in_.Byte();
    skip_ = skip;
    const std::uint8_t action = in_.Byte();
    const std::uint8_t parameter = action >> 3;
    Answer a;
    a.kind = static_cast<Kind>((action & 7) % (lying_ ? 6 : 5));  // only the lying camera forges
    switch (a.kind) {
      case Kind::Pass: break;
      case Kind::FailUnsent:
      case Kind::FailCarried:
        a.code = Code(parameter);
        a.fill = in_.Byte();
        break;
      case Kind::Unplug:
        a.code = platform::kE_DEVICE_NOT_CONNECTED;
        a.fill = in_.Byte();
        break;
      case Kind::Delay: a.delayMs = in_.BigEndian16(); break;
      case Kind::Forge: {
        a.at = in_.Byte();
        const auto bytes = in_.Bytes(parameter % 9);
        a.bytes.assign(bytes.begin(), bytes.end());
        break;
      }
    }
    pending_ = std::move(a);
  }

  HResult Code(std::uint8_t parameter) {
    if (parameter % 8 < kCodes.size()) return kCodes[parameter % 8];
    const std::uint32_t high = in_.BigEndian16();
    const HResult code = platform::ToHResult(high << 16 | in_.BigEndian16());
    return code == platform::kS_OK ? platform::kE_FAIL : code;
  }

  Reader& in_;
  bool lying_;
  platform::VirtualClock& clock_;
  std::optional<Answer> pending_;
  std::uint32_t skip_ = 0;
  bool unplugged_ = false;
  std::uint64_t calls_ = 0;
  std::uint64_t records_ = 0;
  std::uint64_t delayedMs_ = 0;
  std::uint64_t startMs_ = 0;
  std::vector<std::vector<std::uint8_t>> forged_;
};

// Carries a request (or not) as the script says, and gives the tool the script's answer.
template <typename Send>
HResult Carry(Script& script, std::span<std::uint8_t> answer, bool& faked, Send send) {
  const Answer a = script.Next();
  faked = a.kind == Kind::FailUnsent || a.kind == Kind::Unplug;
  HResult result = a.code;
  switch (a.kind) {
    case Kind::Delay:
    case Kind::Pass: return send();
    case Kind::FailCarried: send(); break;
    case Kind::FailUnsent:
    case Kind::Unplug: break;
    case Kind::Forge: {
      result = send();
      if (result != platform::kS_OK || answer.empty()) return result;  // a set, or a failure, is not forged
      for (std::size_t i = 0; i < a.bytes.size(); ++i) answer[(a.at + i) % answer.size()] = a.bytes[i];
      script.Forged(answer);
      return result;
    }
  }
  std::fill(answer.begin(), answer.end(), a.fill);
  return result;
}

class ScriptedDevice final : public platform::BoundDevice, public platform::PropertySetInterface {
 public:
  ScriptedDevice(Script& script, std::unique_ptr<platform::BoundDevice> inner)
      : script_(script), inner_(std::move(inner)) {}

  HResult NodeCount(std::uint32_t& count) override {
    const Answer a = script_.Next();
    faked_ = a.kind != Kind::Pass && a.kind != Kind::Delay;
    if (a.kind == Kind::Forge) {
      count = a.at;
      return platform::kS_OK;
    }
    if (faked_) return a.code;
    return inner_->NodeCount(count);
  }
  HResult NodeType(std::uint32_t node, platform::Guid& type) override {
    const Answer a = script_.Next();
    faked_ = a.kind != Kind::Pass && a.kind != Kind::Delay;
    if (a.kind == Kind::Forge) {
      type = a.at % 2 == 0 ? platform::KSNODETYPE_DEV_SPECIFIC : platform::Guid{};
      return platform::kS_OK;
    }
    if (faked_) return a.code;
    return inner_->NodeType(node, type);
  }
  HResult KsProperty(const platform::KsNodeProperty& property, std::span<std::uint8_t> data) override {
    const bool get = (property.flags & platform::KSPROPERTY_TYPE_GET) != 0;
    return Carry(script_, get ? data : std::span<std::uint8_t>(), faked_,
                 [&] { return inner_->KsProperty(property, data); });
  }
  PropertySetInterface* QueryPropertySet() override {
    const Answer a = script_.Next();
    if (a.kind != Kind::Pass && a.kind != Kind::Delay) return nullptr;
    innerSet_ = inner_->QueryPropertySet();
    return innerSet_ != nullptr ? this : nullptr;
  }
  HResult Set(const platform::Guid& set, std::uint32_t id, std::span<const std::uint8_t> instance,
              std::span<const std::uint8_t> data) override {
    return Carry(script_, {}, faked_, [&] { return innerSet_->Set(set, id, instance, data); });
  }
  HResult Get(const platform::Guid& set, std::uint32_t id, std::span<const std::uint8_t> instance,
              std::span<std::uint8_t> data) override {
    return Carry(script_, data, faked_, [&] { return innerSet_->Get(set, id, instance, data); });
  }
  std::string FailureText() const override { return faked_ ? "the fuzzer's answer" : inner_->FailureText(); }
  int FailureErrno() const override { return faked_ ? 0 : inner_->FailureErrno(); }

 private:
  Script& script_;
  std::unique_ptr<platform::BoundDevice> inner_;
  PropertySetInterface* innerSet_ = nullptr;
  bool faked_ = false;
};

class ScriptedPlatform final : public platform::CameraPlatform {
 public:
  ScriptedPlatform(Script& script, platform::CameraPlatform& inner) : script_(script), inner_(inner) {}

  HResult EnumerateDevices(std::size_t& count) override {
    const Answer a = script_.Next();
    if (a.kind == Kind::Forge) {
      count = a.at % 4;
      return count == 0 ? platform::kS_FALSE : platform::kS_OK;
    }
    if (a.kind != Kind::Pass && a.kind != Kind::Delay) return a.code;
    return inner_.EnumerateDevices(count);
  }
  HResult ReadFriendlyName(std::size_t index, std::string& name) override {
    return Text(index, name, [&] { return inner_.ReadFriendlyName(index, name); });
  }
  HResult ReadDevicePath(std::size_t index, std::string& path) override {
    return Text(index, path, [&] { return inner_.ReadDevicePath(index, path); });
  }
  HResult BindDevice(std::size_t index, std::unique_ptr<platform::BoundDevice>& device) override {
    const Answer a = script_.Next();
    if (a.kind != Kind::Pass && a.kind != Kind::Delay && a.kind != Kind::Forge) return a.code;
    std::unique_ptr<platform::BoundDevice> inner;
    const HResult r = inner_.BindDevice(index, inner);
    if (r == platform::kS_OK) device = std::make_unique<ScriptedDevice>(script_, std::move(inner));
    return r;
  }

 private:
  template <typename Read>
  HResult Text(std::size_t, std::string& text, Read read) {
    const Answer a = script_.Next();
    if (a.kind == Kind::Forge) {
      text = fuzz::AsText(a.bytes);
      return platform::kS_OK;
    }
    if (a.kind != Kind::Pass && a.kind != Kind::Delay) return a.code;
    return read();
  }

  Script& script_;
  platform::CameraPlatform& inner_;
};

// What the operation shows, reduced to what the invariants look at: how many messages (failures
// included), and the version boxes it would put up.
class Controls final : public operations::ProgressObserver {
 public:
  void ShowMessage(const std::string&) override { ++messages; }
  void OperationStarted(operations::Operation) override {}
  void StepProgress(const operations::Progress&) override {}
  void Failure(const std::string&, const operations::OperationFailure&) override { ++messages; }
  void VersionRead(const std::string& text) override {
    ++messages;
    boxes.emplace_back(text, operations::message::kVersionCaption);
  }

  int messages = 0;
  std::vector<std::pair<std::string, std::string>> boxes;  // the captioned boxes that are not failures
};

const std::vector<std::uint8_t>& Sample() {
  static const std::vector<std::uint8_t> bytes = rom::BuildSampleImage({}).bytes;
  return bytes;
}

// One scratch directory per process, removed when it ends.
const fs::path& ScratchDirectory() {
  static const fuzz::ScratchPath scratch{[] {
#ifdef _WIN32
    // The replay of the corpus (the only use on Windows) runs one process per target at a time.
    fs::path name = fs::temp_directory_path() / ("torvane-fuzz-camera-" + std::to_string(_getpid()));
    fs::create_directories(name);
    return name;
#else
    std::string name = (fs::temp_directory_path() / "torvane-fuzz-camera-XXXXXX").string();
    FUZZ_CHECK(mkdtemp(name.data()) != nullptr, "a scratch directory can be made");
    return fs::path(name);
#endif
  }()};
  return scratch.path;
}

std::vector<fs::path> FilesIn(const fs::path& directory) {
  std::vector<fs::path> files;
  for (const auto& entry : fs::directory_iterator(directory)) files.push_back(entry.path());
  return files;
}

std::vector<std::uint8_t> ReadFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// What a read of the flash at `address` answers: a 64 KiB part answers the upper bank as the lower.
std::uint8_t FlashAt(const std::vector<std::uint8_t>& flash, std::size_t address) {
  return flash[address % flash.size()];
}

template <std::size_t N>
void FieldOf(const std::vector<std::uint8_t>& flash, std::uint16_t address, std::array<std::uint8_t, N>& field) {
  for (std::size_t i = 0; i < N; ++i) field[i] = FlashAt(flash, address + i);
}

std::optional<operations::FirmwareInfo> InfoOf(const std::vector<std::uint8_t>& flash,
                                               const std::optional<rom::FirmwareInfoAddresses>& addresses) {
  if (!addresses) return std::nullopt;
  operations::FirmwareInfo info;
  FieldOf(flash, addresses->InfoField1, info.InfoField1);
  FieldOf(flash, addresses->InfoField2, info.InfoField2);
  FieldOf(flash, addresses->InfoField3, info.InfoField3);
  FieldOf(flash, addresses->InfoTag, info.InfoTag);
  return info;
}

bool AllBlank(std::span<const std::uint8_t> bytes) {
  return std::all_of(bytes.begin(), bytes.end(), [](std::uint8_t b) { return b == 0xFF; });
}

void CheckBurn(const operations::BurnReport& report, bool fullVerify, bool lying, const Script& script,
               const std::vector<std::uint8_t>& flash) {
  FUZZ_CHECK(report.result == 1 || report.failure, "a failed burn says why");
  if (report.result != 1) return;
  const std::vector<std::uint8_t>& image = Sample();
  if (!lying) {
    FUZZ_CHECK(flash.size() >= kImageSize, "a burn that succeeds had a part that holds the image");
    FUZZ_CHECK(std::equal(image.begin(), image.begin() + kLastGroup, flash.begin()),
               "a burn that succeeds leaves the flash equal to the image");
    FUZZ_CHECK(AllBlank(std::span(flash).subspan(kLastGroup, kGroup)), "the group at 0x1FFF8 is left blank");
  } else if (fullVerify) {
    for (std::size_t a = 0; a < kLastGroup; a += kGroup) {
      const auto want = std::span(image).subspan(a, kGroup);
      bool same = true;
      for (std::size_t i = 0; i < kGroup; ++i) same = same && FlashAt(flash, a + i) == want[i];
      FUZZ_CHECK(same || script.WasForged(want),
                 "a fully verified burn that succeeds leaves every group as the image has it, unless the "
                 "camera forged that very group's bytes");
    }
  }
}

void CheckErase(const operations::EraseReport& report, bool lying, const std::vector<std::uint8_t>& flash) {
  FUZZ_CHECK(report.result == 1 || report.failure, "a failed erase says why");
  if (report.result == 1 && !lying) FUZZ_CHECK(AllBlank(flash), "an erase that succeeds leaves the flash blank");
}

void CheckExport(const operations::ExportReport& report, bool lying, bool named, const fs::path& directory,
                 const std::vector<std::uint8_t>& flash, std::uint8_t chipId) {
  const std::vector<fs::path> files = FilesIn(directory);
  if (report.result != 1) {
    FUZZ_CHECK(report.failure, "a failed export says why");
    FUZZ_CHECK(files.empty(), "a failed export leaves no file, not even a temporary one");
    return;
  }
  FUZZ_CHECK(files.size() == 1 && files[0] == report.file,
             "an export that succeeds leaves exactly its file, inside its directory");
  const std::vector<std::uint8_t> written = ReadFile(report.file);
  FUZZ_CHECK(written.size() == kImageSize, "an exported file is as long as the flash");
  FUZZ_CHECK(AllBlank(std::span(written).subspan(kLastGroup, kGroup)), "the last group, never read, is blank");
  if (lying) return;
  for (std::size_t a = 0; a < kLastGroup; ++a)
    if (written[a] != FlashAt(flash, a)) FUZZ_CHECK(false, "an export that succeeds wrote what the flash holds");
  if (!named) {
    const std::string name = report.file.filename().string();
    const auto truth = operations::ComposeExportFileName(*InfoOf(flash, rom::FindExportInfoAddresses(chipId)));
    FUZZ_CHECK(name == operations::kDefaultExportFileName || name == truth,
               "the export's name is the firmware information's or the default one");
  }
}

void CheckVersion(const operations::VersionReport& report, bool lying, const Controls& controls,
                  const std::vector<std::uint8_t>& flash, std::uint8_t chipId) {
  if (report.cameraFound && report.result != 1)
    FUZZ_CHECK(controls.messages > 0 && controls.boxes.empty(), "a failed version says why, and shows no version");
  if (report.result != 1) return;
  FUZZ_CHECK(controls.boxes.size() == 1 && controls.boxes[0].second == operations::message::kVersionCaption,
             "a version shows one box, captioned as the version");
  if (lying) return;
  const auto info = InfoOf(flash, rom::FindVersionInfoAddresses(chipId));
  FUZZ_CHECK(info && controls.boxes[0].first == operations::ComposeVersionText(*info),
             "the version shown is the flash's firmware information");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Reader in(data, size);
  const std::uint8_t setup = in.Byte();
  const int operation = setup & 3;
  const bool option = (setup & 4) != 0;
  const bool lying = (setup & 8) != 0;

  simcam::SimConfig config;
  const auto parts = simcam::FlashCatalogue();
  config.flash.part = std::string(parts[in.Byte() % parts.size()].key);
  config.controller.chipIdFallback = static_cast<simcam::ChipIdFallback>((setup >> 4) & 3);
  simcam::SimCamera sim(config);
  FUZZ_CHECK(sim.LastError().empty(), "the simulator is built");

  // The flash's starting contents.
  std::vector<std::uint8_t>& flash = sim.Flash().Contents();
  for (std::size_t a = 0; a < flash.size(); ++a)
    flash[a] = operation == 0 ? static_cast<std::uint8_t>(~Sample()[a]) : Sample()[a];
  for (int patches = in.Byte() % 8; patches > 0; --patches) {
    const std::uint32_t offset = in.BigEndian24() % kImageSize;
    const auto bytes = in.Bytes(in.Byte());
    for (std::size_t i = 0; i < bytes.size(); ++i) flash[(offset + i) % flash.size()] = bytes[i];
  }

  platform::VirtualClock& clock = sim.Clock();
  Script script(in, lying, clock);
  ScriptedPlatform platform(script, sim);
  std::ostringstream console;
  operations::CameraContext context(platform, clock, console);
  Controls controls;
  const fs::path& directory = ScratchDirectory();
  const std::uint8_t chipId = config.controller.chipId;

  // What the camera answers for its flash: the flash's contents, or 0xFF everywhere from an empty
  // socket or a part that has no read command the controller sends (an export or a version cannot tell
  // that from a blank flash; a burn and an erase identify the part and refuse it).
  const auto answered = [&]() -> std::vector<std::uint8_t> {
    if (simcam::FindFlashPart(config.flash.part)->readOpcode == 0) return std::vector<std::uint8_t>(kImageSize, 0xFF);
    return sim.Flash().Contents();
  };

  script.StartOperation();
  if (operation == 3) {
    const auto report = operations::ShowFirmwareVersion(context, controls);
    CheckVersion(report, lying, controls, answered(), chipId);
  } else if (context.link.FindCamera() == 0) {
    switch (operation) {
      case 0: {
        operations::BurnOptions options;
        options.fullVerify = option;
        const auto report = operations::BurnImage(context, controls, operations::ImageBytes(Sample().data(), kImageSize), options);
        CheckBurn(report, option, lying, script, sim.Flash().Contents());
        break;
      }
      case 1: CheckErase(operations::EraseAndCheck(context, controls), lying, sim.Flash().Contents()); break;
      default: {
        const auto report = option ? operations::ExportRomTo(context, controls, directory / "flash.rom")
                                   : operations::ExportRom(context, controls, directory);
        CheckExport(report, lying, option, directory, answered(), chipId);
        break;
      }
    }
  }
  FUZZ_CHECK(context.link.HighBankFlag == 0 && !context.backend.ReadHighBank,
             "every operation leaves the low bank selected");
  for (const fs::path& file : FilesIn(directory)) fs::remove(file);
  return 0;
}
