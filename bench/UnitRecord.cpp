#include "bench/UnitRecord.h"

#include <cstdio>
#include <ctime>

namespace torvane::bench {

namespace {

std::string Hex(unsigned value, int digits, bool prefix) {
  char text[16];
  std::snprintf(text, sizeof text, prefix ? "0x%0*X" : "%0*x", digits, value);
  return text;
}

nlohmann::ordered_json TextOrNull(const std::string& text) { return text.empty() ? nlohmann::ordered_json(nullptr) : nlohmann::ordered_json(text); }

}  // namespace

std::string UtcTimestamp(std::chrono::system_clock::time_point time) {
  using namespace std::chrono;
  const auto ms = duration_cast<milliseconds>(time.time_since_epoch()).count();
  // Whole seconds rounded down, so that a time before 1970 still has its milliseconds in 0-999.
  const auto seconds = ms >= 0 ? ms / 1000 : (ms - 999) / 1000;
  const auto millis = static_cast<int>(ms - seconds * 1000);
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm utc{};
  ::gmtime_r(&t, &utc);
  char text[96];  // room for any int the fields could hold, though a real time needs 24
  std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", utc.tm_year + 1900, utc.tm_mon + 1,
                utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, millis);
  return text;
}

nlohmann::ordered_json ToJson(const UnitRecord& r) {
  nlohmann::ordered_json j;
  j["time"] = UtcTimestamp(r.time);
  j["command"] = r.command;
  j["camera"] = {
      {"path", r.camera.path},
      {"port", TextOrNull(r.camera.port)},
      {"name", r.camera.name},
      {"usb_id", r.camera.usbId ? nlohmann::ordered_json(Hex(r.camera.usbId->vendorId, 4, false) + ":" +
                                                 Hex(r.camera.usbId->productId, 4, false))
                                : nlohmann::ordered_json(nullptr)},
  };
  j["chip_id"] = r.chipId ? nlohmann::ordered_json(Hex(*r.chipId, 2, true)) : nlohmann::ordered_json(nullptr);
  j["flash"] = r.flash ? nlohmann::ordered_json{{"part", r.flash->part}, {"size", r.flash->sizeBytes}} : nlohmann::ordered_json(nullptr);
  if (r.image) j["image"] = {{"path", r.image->path}, {"sha256", r.image->sha256}};
  if (r.identity)
    j["identity"] = {{"vid", Hex(r.identity->vendorId, 4, false)},
                     {"pid", Hex(r.identity->productId, 4, false)},
                     {"name", r.identity->name}};
  if (r.verify) j["verify"] = *r.verify == UnitRecord::Verify::Full ? "full" : "sampled";
  j["result"] = r.passed ? "pass" : "fail";
  if (!r.passed) {
    j["cause"] = r.cause;
    j["address"] = r.address ? nlohmann::ordered_json(Hex(*r.address, 5, true)) : nlohmann::ordered_json(nullptr);
  }
  j["duration_ms"] = r.durationMs;
  j["requests"] = r.requests;
  return j;
}

std::string ToJsonLine(const UnitRecord& record) {
  // Compact, ASCII-safe as the library escapes control characters: no line end but the last.
  return ToJson(record).dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace) + "\n";
}

}  // namespace torvane::bench
