// The bench log file: whole lines only, whoever writes and however the writer ends.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "bench/RecordLog.h"

namespace torvane::bench {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

class RecordLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("torvane-log-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    path_ = (dir_ / "bench.jsonl").string();
  }
  void TearDown() override { fs::remove_all(dir_); }

  std::string Contents() const {
    std::ifstream in(path_, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  // Every line, parsed; a line that does not parse fails the test.
  std::vector<json> Lines() const {
    std::vector<json> lines;
    std::istringstream in(Contents());
    for (std::string line; std::getline(in, line);) {
      json j = json::parse(line, nullptr, false);
      EXPECT_FALSE(j.is_discarded()) << "not a whole record: " << line.substr(0, 80);
      lines.push_back(std::move(j));
    }
    return lines;
  }

  fs::path dir_;
  std::string path_;
};

// A record of some size: the name carries `padding` characters, so lines range from small to far
// beyond the 4 KiB a pipe would write in one piece.
UnitRecord Record(int writer, int seq, std::size_t padding) {
  UnitRecord r;
  r.command = "burn";
  r.camera = {"/dev/video" + std::to_string(writer), "1-" + std::to_string(writer + 1), std::string(padding, 'n'),
              UsbId{0x1209, 0x0001}};
  r.passed = seq % 3 != 0;
  r.cause = r.passed ? "" : "the flash differs";
  r.requests = static_cast<std::uint64_t>(seq);
  return r;
}

TEST_F(RecordLogTest, AppendsAfterWhatTheFileHolds) {
  { std::ofstream(path_) << "{\"earlier\":true}\n"; }
  std::string error;
  auto log = RecordLog::Open(path_, error);
  ASSERT_NE(log, nullptr) << error;
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(log->Append(Record(0, i, 10), error)) << error;
  const auto lines = Lines();
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_TRUE(lines[0]["earlier"]);
  EXPECT_EQ(lines[3]["requests"], 2);
  EXPECT_EQ(lines[1]["result"], "fail");
}

TEST_F(RecordLogTest, ConcurrentWritersNeverSplitOrMixRecords) {
  // Eight threads on two descriptors of one file, as workers of one run and a second process would be.
  constexpr int kWriters = 8;
  constexpr int kRecords = 120;
  std::string error;
  auto first = RecordLog::Open(path_, error);
  auto second = RecordLog::Open(path_, error);
  ASSERT_TRUE(first && second) << error;
  std::vector<std::thread> threads;
  for (int w = 0; w < kWriters; ++w) {
    threads.emplace_back([&, w] {
      RecordLog& log = w % 2 == 0 ? *first : *second;
      for (int i = 0; i < kRecords; ++i) {
        std::string problem;
        EXPECT_TRUE(log.Append(Record(w, i, static_cast<std::size_t>((w * 7919 + i * 997) % 20000)), problem))
            << problem;
      }
    });
  }
  for (auto& t : threads) t.join();
  std::set<std::pair<std::string, std::uint64_t>> seen;
  for (const json& j : Lines()) {
    ASSERT_TRUE(j.contains("camera")) << j.dump().substr(0, 80);
    seen.insert({j["camera"]["path"].get<std::string>(), j["requests"].get<std::uint64_t>()});
  }
  EXPECT_EQ(seen.size(), static_cast<std::size_t>(kWriters * kRecords));
}

TEST_F(RecordLogTest, KilledWriterLeavesOnlyWholeLines) {
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    std::string error;
    auto log = RecordLog::Open(path_, error);
    for (int i = 0; log; ++i) log->Append(Record(1, i, static_cast<std::size_t>(i * 4099 % 30000)), error);
    ::_exit(1);
  }
  // Killed at no particular moment, once it has written a good many records.
  while (!fs::exists(path_) || fs::file_size(path_) < 400000) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFSIGNALED(status));
  const std::string text = Contents();
  ASSERT_FALSE(text.empty());
  EXPECT_EQ(text.back(), '\n');
  const auto lines = Lines();
  for (std::size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i]["requests"], i) << "record " << i;
}

TEST_F(RecordLogTest, FileThatCannotBeOpenedIsNamed) {
  std::string error;
  EXPECT_EQ(RecordLog::Open((dir_ / "missing" / "bench.jsonl").string(), error), nullptr);
  EXPECT_NE(error.find("cannot open the log " + (dir_ / "missing" / "bench.jsonl").string()), std::string::npos)
      << error;
}

}  // namespace
}  // namespace torvane::bench
