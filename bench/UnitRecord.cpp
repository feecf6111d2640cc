#include "bench/UnitRecord.h"

#include <cstdio>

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
  // The calendar of <chrono> rather than gmtime: the same on every system, times before 1970 included
  // (Windows' gmtime_s refuses those). floor keeps the milliseconds in 0-999 there too.
  const sys_time<milliseconds> at = floor<milliseconds>(time);
  const sys_days day = floor<days>(at);
  const year_month_day date(day);
  const hh_mm_ss<milliseconds> clock(at - day);
  char text[96];  // room for any int the fields could hold, though a real time needs 24
  std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ", static_cast<int>(date.year()),
                static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()),
                static_cast<int>(clock.hours().count()), static_cast<int>(clock.minutes().count()),
                static_cast<int>(clock.seconds().count()), static_cast<int>(clock.subseconds().count()));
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
