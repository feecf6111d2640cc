/*
 * Turns the text of a simulator configuration into a SimConfig, one "key = value" line at a time,
 * and stops at the first bad line with an error that names it. Each known key maps to a Setter, a
 * closure that parses the value and writes it straight into a field of the config being built, or
 * returns a phrase for the error. Global keys are looked up in one map made up front. Device keys
 * go to the most recently declared device through a map rebuilt for every line. After the last
 * line the device list is settled and cross-checked; LoadSimConfigFile bounds the read and hands
 * the text to ParseSimConfig.
 */
#include "simcam/SimConfig.h"

#include <charconv>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <set>

#include "simcam/FlashCatalogue.h"

namespace torvane::simcam {

namespace {

// Strips spaces, tabs and carriage returns at both ends, so the lines of a CRLF file parse like LF
// ones: "  a = b\r" becomes "a = b", and a line of only blanks becomes empty.
std::string_view Trim(std::string_view s) {
  const auto first = s.find_first_not_of(" \t\r");
  if (first == std::string_view::npos) return {};
  const auto last = s.find_last_not_of(" \t\r");
  return s.substr(first, last - first + 1);
}

// Decimal or 0x-prefixed hexadecimal, within [0, max].
std::optional<std::uint64_t> ParseNumber(std::string_view text, std::uint64_t max) {
  // A "0x" prefix switches to base 16 only when digits follow it, so "0x1F" parses as 31. A bare
  // "0x" stays in base 10, where from_chars stops after the 0 and the unconsumed x makes it fail.
  int base = 10;
  if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
    text.remove_prefix(2);
    base = 16;
  }
  if (text.empty()) return std::nullopt;
  std::uint64_t value = 0;
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value, base);
  // Rejects a value that overflows uint64 (ec is set), trailing characters such as "12ms", and
  // anything above max; no sign is accepted, since from_chars takes none for an unsigned type.
  if (ec != std::errc{} || end != text.data() + text.size() || value > max) return std::nullopt;
  return value;
}

// Accepts only these exact lowercase words and digits, so "Yes" or "TRUE" gives no value, and the
// Bool setter turns that into an error.
std::optional<bool> ParseBool(std::string_view text) {
  if (text == "yes" || text == "on" || text == "true" || text == "1") return true;
  if (text == "no" || text == "off" || text == "false" || text == "0") return false;
  return std::nullopt;
}

// Parses one value into its place; returns an empty string or what the value should have been.
using Setter = std::function<std::string(std::string_view)>;

// The bounds are checked on the parsed 64-bit value before the narrowing cast, so the cast never
// truncates: for a uint8_t field with max 255, "0x1F0" (496) fails with "a number from 0 to 255".
// The closure keeps a reference to field, so the object that holds the field must outlive the
// setter.
template <typename T>
Setter Number(T& field, std::uint64_t min, std::uint64_t max) {
  return [&field, min, max](std::string_view v) -> std::string {
    const auto n = ParseNumber(v, max);
    if (!n || *n < min) return "a number from " + std::to_string(min) + " to " + std::to_string(max);
    field = static_cast<T>(*n);
    return {};
  };
}

// Uses the full range of T; for an 8-bit field such as chip_id that is 0 to 255.
template <typename T>
Setter Number(T& field) {
  return Number(field, 0, std::numeric_limits<T>::max());
}

// Engages the optional only on success, so a key that never appears leaves it unset, which differs
// from a key given as 0.
template <typename T>
Setter OptionalNumber(std::optional<T>& field, std::uint64_t max) {
  return [&field, max](std::string_view v) -> std::string {
    const auto n = ParseNumber(v, max);
    if (!n) return "a number from 0 to " + std::to_string(max);
    field = static_cast<T>(*n);
    return {};
  };
}

Setter Bool(bool& field) {
  return [&field](std::string_view v) -> std::string {
    const auto b = ParseBool(v);
    if (!b) return "yes or no";
    field = *b;
    return {};
  };
}

// Takes any text, since ParseSimConfig has already refused an empty value; inner spaces survive
// because only the ends were trimmed.
Setter Text(std::string& field) {
  return [&field](std::string_view v) -> std::string {
    field = std::string(v);
    return {};
  };
}

// Compares the value exactly against each name in order; on no match, the names gathered along the
// way make the hint, so "wp_pin_undriven = mid" yields "one of high, low". A list of one choice,
// as for devices = none, accepts only that word.
template <typename E>
Setter Choice(E& field, std::vector<std::pair<std::string_view, E>> choices) {
  return [&field, choices = std::move(choices)](std::string_view v) -> std::string {
    std::string names;
    for (const auto& [name, value] : choices) {
      if (name == v) {
        field = value;
        return {};
      }
      names += (names.empty() ? "" : ", ") + std::string(name);
    }
    return "one of " + names;
  };
}

// Checks the value against the catalogue through FindFlashPart; on a miss, it lists every
// catalogue key so the error shows the allowed parts.
Setter Part(std::string& field) {
  return [&field](std::string_view v) -> std::string {
    if (FindFlashPart(v) == nullptr) {
      std::string names;
      for (const FlashPart& p : FlashCatalogue()) names += (names.empty() ? "" : ", ") + std::string(p.key);
      return "a flash part of the catalogue: " + names;
    }
    field = std::string(v);
    return {};
  };
}

// Every setter holds references into c and noDevices, so the map is valid only while both live and
// must not be used after the config is moved out. Dotted names such as fault.unplug_at are plain
// keys here, matched exactly.
std::map<std::string, Setter, std::less<>> GlobalKeys(SimConfig& c, bool& noDevices) {
  ControllerConfig& k = c.controller;
  FaultConfig& f = c.faults;
  return {
      {"part", Part(c.flash.part)},
      {"status", OptionalNumber(c.flash.status, 0xFF)},
      {"flash_file", Text(c.flash.file)},
      {"erase_ms", OptionalNumber(c.flash.chipEraseMs, 600000)},
      {"status_write_ms", OptionalNumber(c.flash.statusWriteMs, 600000)},
      {"request_log", Text(c.requestLog)},
      {"chip_id", Number(k.chipId)},
      {"reg_3c5", Number(k.register3C5)},
      {"device_info_word", Number(k.deviceInfoWord)},
      {"device_info_mode", Number(k.deviceInfoMode)},
      {"block_read", Bool(k.blockRead)},
      {"chip_id_fallback", Choice(k.chipIdFallback, {{"absent", ChipIdFallback::Absent},
                                                     {"refused", ChipIdFallback::Refused},
                                                     {"first", ChipIdFallback::First},
                                                     {"second", ChipIdFallback::Second}})},
      {"wp_pin", Number(k.writeProtectPin, 0, 7)},
      {"wp_pin_undriven", Choice(k.undrivenPinLow, {{"high", false}, {"low", true}})},
      {"port_ready_after", Number(k.portReadyAfterPolls, 0, 1000000)},
      {"latency_ms", Number(c.timing.requestLatencyMs, 0, 60000)},
      {"latency", Choice(c.timing.realLatency, {{"virtual", false}, {"real", true}})},
      {"enumeration", Choice(c.enumerationFails, {{"ok", false}, {"fails", true}})},
      {"devices", Choice(noDevices, {{"none", true}})},
      {"fault.fail_request", Number(f.failRequest)},
      {"fault.unplug_at", Number(f.unplugAtRequest)},
      {"fault.fail_selector", OptionalNumber(f.failSelector, 5)},
      {"fault.port_never_ready", Bool(f.portNeverReady)},
      {"fault.flash_stays_busy", Bool(f.flashStaysBusy)},
      {"fault.flash_ignores_erase", Bool(f.flashIgnoresErase)},
      {"fault.bit_flip_every", Number(f.bitFlipEvery)},
      {"fault.bit_flip_seed", Number(f.bitFlipSeed)},
      {"fault.unreadable_device_path", Bool(f.unreadableDevicePath)},
      {"fault.no_extension_unit", Bool(f.noExtensionUnit)},
  };
}

// Binds to one device; the references stay valid only until the devices vector grows.
std::map<std::string, Setter, std::less<>> DeviceKeys(DeviceConfig& d) {
  return {
      {"device.name", Text(d.friendlyName)},
      {"device.path", Text(d.devicePath)},
      {"device.name_readable", Bool(d.friendlyNameReadable)},
      {"device.path_readable", Bool(d.devicePathReadable)},
      {"device.bindable", Bool(d.bindable)},
      {"device.topology_readable", Bool(d.topologyReadable)},
      {"device.nodes", Number(d.nodeCount, 1, 64)},
      {"device.unit_node", Number(d.extensionUnitNode, 0, 63)},
  };
}

// The path follows the device's position, so the third device gets /dev/video2. Only a video
// device gets a different name; a camera keeps the DeviceConfig default.
DeviceConfig NewDevice(DeviceConfig::Kind kind, std::size_t index) {
  DeviceConfig d;
  d.kind = kind;
  d.devicePath = "/dev/video" + std::to_string(index);
  if (kind == DeviceConfig::Kind::Video) d.friendlyName = "USB Video Device";
  return d;
}

}  // namespace

ConfigParseResult ParseSimConfig(std::string_view text) {
  ConfigParseResult result;
  if (text.size() > kMaxConfigBytes) {
    result.error = "the configuration holds more than " + std::to_string(kMaxConfigBytes) + " bytes";
    return result;
  }
  SimConfig config;
  // SimConfig starts with one default device. Clearing it lets an empty list after the loop mean
  // that no device line was seen, so a file naming two devices gets exactly two.
  config.devices.clear();
  // Set by "devices = none". It is kept apart from the list so that a conflict with device lines
  // can be reported after parsing.
  bool noDevices = false;
  auto globals = GlobalKeys(config, noDevices);
  // seenDevice is emptied at each "device =" line, so the same device key may appear once per
  // device.
  std::set<std::string, std::less<>> seenGlobal;
  std::set<std::string, std::less<>> seenDevice;

  std::size_t lineNumber = 0;
  while (!text.empty()) {
    ++lineNumber;
    const auto newline = text.find('\n');
    const std::string_view raw = text.substr(0, newline);
    // A last line without a newline is still handled, and a trailing newline adds no empty line
    // because the loop ends when nothing is left.
    text = newline == std::string_view::npos ? std::string_view{} : text.substr(newline + 1);
    const std::string where = "line " + std::to_string(lineNumber) + ": ";
    // Measured before trimming, so surrounding blanks and a carriage return count toward the
    // limit.
    if (raw.size() > kMaxConfigLineBytes) {
      result.error = where + "longer than " + std::to_string(kMaxConfigLineBytes) + " characters";
      return result;
    }
    const std::string_view line = Trim(raw);
    // Only a line whose first non-blank character is '#' is a comment; a '#' after a value stays
    // part of the value.
    if (line.empty() || line.front() == '#') continue;
    // Splits at the first '=', so a value may itself contain '=': "device.name = a=b" gives the
    // name "a=b".
    const auto equals = line.find('=');
    if (equals == std::string_view::npos) {
      result.error = where + "expected \"key = value\", found \"" + std::string(line) + "\"";
      return result;
    }
    const std::string_view key = Trim(line.substr(0, equals));
    const std::string_view value = Trim(line.substr(equals + 1));
    if (value.empty()) {
      result.error = where + "\"" + std::string(key) + "\" has no value";
      return result;
    }

    std::string problem;
    if (key == "device") {
      DeviceConfig::Kind kind{};
      // The kind is parsed with a throwaway Choice; a bad kind falls through to the common error
      // below as "must be one of camera, video".
      problem = Choice(kind, {{"camera", DeviceConfig::Kind::Camera}, {"video", DeviceConfig::Kind::Video}})(value);
      if (problem.empty()) {
        // Checked before the push, so the list never exceeds kMaxConfigDevices and the 17th device
        // line fails.
        if (config.devices.size() == kMaxConfigDevices) {
          result.error = where + "more than " + std::to_string(kMaxConfigDevices) + " devices";
          return result;
        }
        config.devices.push_back(NewDevice(kind, config.devices.size()));
        seenDevice.clear();
        continue;
      }
    } else if (key.starts_with("device.")) {
      // Before any "device =" line these keys describe the one default camera.
      if (config.devices.empty()) config.devices.push_back(NewDevice(DeviceConfig::Kind::Camera, 0));
      // Rebuilt for each line because push_back may reallocate devices and leave the references of
      // an earlier map dangling.
      auto keys = DeviceKeys(config.devices.back());
      const auto it = keys.find(key);
      if (it == keys.end()) {
        result.error = where + "unknown key \"" + std::string(key) + "\"";
        return result;
      }
      if (!seenDevice.insert(std::string(key)).second) {
        result.error = where + "\"" + std::string(key) + "\" given twice for the same device";
        return result;
      }
      problem = it->second(value);
    } else {
      const auto it = globals.find(key);
      if (it == globals.end()) {
        result.error = where + "unknown key \"" + std::string(key) + "\"";
        return result;
      }
      // insert returns false in second when the key is already present, which marks a repeat.
      if (!seenGlobal.insert(std::string(key)).second) {
        result.error = where + "\"" + std::string(key) + "\" given twice";
        return result;
      }
      problem = it->second(value);
    }
    if (!problem.empty()) {
      result.error = where + "\"" + std::string(key) + "\" must be " + problem + ", not \"" + std::string(value) + "\"";
      return result;
    }
  }

  if (noDevices && !config.devices.empty()) {
    result.error = "\"devices = none\" and a device are both given";
    return result;
  }
  // With no device lines and no "devices = none", falls back to the one default camera that
  // SimConfig would start with.
  if (config.devices.empty() && !noDevices) config.devices.push_back(DeviceConfig{});
  for (std::size_t i = 0; i < config.devices.size(); ++i) {
    const DeviceConfig& d = config.devices[i];
    // Only cameras have an extension unit, so video devices skip this check; device numbers in the
    // message count from 1.
    if (d.kind == DeviceConfig::Kind::Camera && d.extensionUnitNode >= d.nodeCount) {
      result.error = "device " + std::to_string(i + 1) + ": \"device.unit_node\" " +
                     std::to_string(d.extensionUnitNode) + " is not below \"device.nodes\" " +
                     std::to_string(d.nodeCount);
      return result;
    }
  }
  result.config = std::move(config);
  return result;
}

ConfigParseResult LoadSimConfigFile(const std::string& path) {
  ConfigParseResult result;
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    result.error = "cannot open simulator configuration \"" + path + "\"";
    return result;
  }
  // Reads one byte past the limit so that an oversized file is recognised without reading all of it.
  std::string text(kMaxConfigBytes + 1, '\0');
  // A short read sets failbit and eofbit, and only badbit means the stream itself failed, so a
  // file smaller than the buffer is not an error.
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  if (in.bad()) {
    result.error = "cannot read simulator configuration \"" + path + "\"";
    return result;
  }
  // gcount is the number of bytes actually read. A file above the limit leaves kMaxConfigBytes + 1
  // bytes, which ParseSimConfig then rejects by size.
  text.resize(static_cast<std::size_t>(in.gcount()));
  result = ParseSimConfig(text);
  if (!result.config) result.error = path + ": " + result.error;
  return result;
}

}  // namespace torvane::simcam
