// The per-unit record, checked by parsing the line it becomes.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "bench/UnitRecord.h"

namespace torvane::bench {
namespace {

using json = nlohmann::json;
using std::chrono::milliseconds;
using std::chrono::system_clock;

system_clock::time_point At(std::int64_t ms) { return system_clock::time_point(milliseconds(ms)); }

UnitRecord PassedBurn() {
  UnitRecord r;
  r.time = At(1700000000123);
  r.command = "burn";
  r.camera = {"/dev/video2", "1-2.3", "Zidiz USB Camera", UsbId{0x1209, 0x0001}};
  r.chipId = 0x32;
  r.flash = UnitRecord::Flash{"c22011", 131072};
  // The digest text is 64 'a' characters, and the expected line holds it unchanged.
  r.image = UnitRecord::Image{"sample.rom", std::string(64, 'a')};
  // The ids come out as four lowercase hex digits each, zero-padded: 0x00E1 becomes "00e1".
  r.identity = UnitRecord::Identity{0xABCD, 0x00E1, "Bench Camera"};
  r.verify = UnitRecord::Verify::Full;
  r.passed = true;
  r.durationMs = 41250;
  r.requests = 16893;
  return r;
}

TEST(UnitRecord, BurnThatPassedHoldsEveryField) {
  const std::string line = ToJsonLine(PassedBurn());
  // One record is exactly one line: a single newline, and only at the end.
  ASSERT_EQ(line.back(), '\n');
  EXPECT_EQ(line.find('\n'), line.size() - 1);
  // Parsed JSON objects lose key order, so this prefix is what checks that time and command lead
  // the line.
  EXPECT_TRUE(line.starts_with(R"({"time":"2023-11-14T22:13:20.123Z","command":"burn",)")) << line;
  const json j = json::parse(line);
  const json expected = json::parse(R"({
    "time": "2023-11-14T22:13:20.123Z", "command": "burn",
    "camera": {"path": "/dev/video2", "port": "1-2.3", "name": "Zidiz USB Camera", "usb_id": "1209:0001"},
    "chip_id": "0x32", "flash": {"part": "c22011", "size": 131072},
    "image": {"path": "sample.rom", "sha256": "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"},
    "identity": {"vid": "abcd", "pid": "00e1", "name": "Bench Camera"},
    "verify": "full", "result": "pass", "duration_ms": 41250, "requests": 16893})");
  // json equality ignores key order, so this compares the full set of fields and values.
  EXPECT_EQ(j, expected) << j.dump(2);
}

TEST(UnitRecord, FailureWithWhatWasNotKnown) {
  // An erase on a camera whose port, ids and flash were never learnt, failing at an address.
  UnitRecord r;
  r.time = At(0);
  r.command = "erase";
  // An empty port and an absent USB id both come out as null. The name's quote and newline survive
  // escaped, because the line still holds only its final newline, and each invalid byte becomes
  // U+FFFD.
  r.camera = {"/dev/video0", "", "Cam \"A\"\n\xff\xfe", std::nullopt};  // a name that is no UTF-8
  r.cause = "the camera stopped answering";
  r.address = 0x1A3F8;
  r.requests = 12;
  const std::string line = ToJsonLine(r);
  EXPECT_EQ(line.find('\n'), line.size() - 1);
  const json j = json::parse(line);
  EXPECT_EQ(j["time"], "1970-01-01T00:00:00.000Z");
  EXPECT_EQ(j["result"], "fail");
  EXPECT_EQ(j["cause"], "the camera stopped answering");
  // Unlike the lowercase ids, the address is written with a 0x prefix in uppercase hex.
  EXPECT_EQ(j["address"], "0x1A3F8");
  EXPECT_EQ(j["camera"]["name"], "Cam \"A\"\n\xEF\xBF\xBD\xEF\xBF\xBD");
  // Fields that were not learnt are present as null, while burn-only fields are left out of an
  // erase entirely.
  for (const char* unknown : {"chip_id", "flash"}) EXPECT_TRUE(j[unknown].is_null()) << unknown;
  EXPECT_TRUE(j["camera"]["port"].is_null());
  EXPECT_TRUE(j["camera"]["usb_id"].is_null());
  for (const char* burnOnly : {"image", "identity", "verify"}) EXPECT_FALSE(j.contains(burnOnly)) << burnOnly;

  // A failure without an address says so; a pass has neither cause nor address.
  r.address.reset();
  EXPECT_TRUE(json::parse(ToJsonLine(r))["address"].is_null());
  const json passed = json::parse(ToJsonLine(PassedBurn()));
  EXPECT_FALSE(passed.contains("cause"));
  EXPECT_FALSE(passed.contains("address"));
}

TEST(UnitRecord, TimestampsAreUtcToTheMillisecond) {
  EXPECT_EQ(UtcTimestamp(At(951782400000)), "2000-02-29T00:00:00.000Z");
  EXPECT_EQ(UtcTimestamp(At(1704067199999)), "2023-12-31T23:59:59.999Z");
  // One millisecond before the epoch shows as .999 of the previous second, so the split floors
  // instead of giving a negative fraction.
  EXPECT_EQ(UtcTimestamp(At(-1)), "1969-12-31T23:59:59.999Z");
}

}  // namespace
}  // namespace torvane::bench
