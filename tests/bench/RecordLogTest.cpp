// The bench log file: whole lines only, whoever writes and however the writer ends.
#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

#include <nlohmann/json.hpp>

#include "RunProgram.h"
#include "bench/RecordLog.h"

namespace torvane::bench {
namespace {

namespace fs = std::filesystem;
using json = nlohmann::json;

UnitRecord Record(int writer, int seq, std::size_t padding);

// The writer that is killed: appends records of every size until it is.
[[noreturn]] void WriteUntilKilled(const std::string& path) {
  std::string error;
  auto log = RecordLog::Open(path, error);
  for (int i = 0; log; ++i) log->Append(Record(1, i, static_cast<std::size_t>(i * 4099 % 30000)), error);
  std::_Exit(1);
}

class RecordLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
#ifdef _WIN32
    if (const char* path = std::getenv("TORVANE_RECORD_LOG_WRITER")) WriteUntilKilled(path);  // see below
#endif
    dir_ = fs::temp_directory_path() / ("torvane-log-" + std::to_string(testsupport::ProcessNumber()) +
                                        "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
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
  threads.reserve(kWriters);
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
  // Killed at no particular moment, once it has written a good many records.
  const auto waitForRecords = [this] {
    while (!fs::exists(path_) || fs::file_size(path_) < 400000) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  };
#ifdef _WIN32
  // No fork on Windows: this test program runs this test again as the writer (the variable below makes
  // its SetUp write), and TerminateProcess ends it as SIGKILL would.
  wchar_t self[MAX_PATH];
  ASSERT_GT(GetModuleFileNameW(nullptr, self, MAX_PATH), 0u);
  std::wstring command = L"\"" + std::wstring(self) + L"\" --gtest_filter=RecordLogTest.KilledWriterLeavesOnlyWholeLines";
  ASSERT_TRUE(SetEnvironmentVariableW(L"TORVANE_RECORD_LOG_WRITER", fs::path(path_).c_str()));
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION child{};
  const BOOL started = CreateProcessW(self, command.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr,
                                      &startup, &child);
  SetEnvironmentVariableW(L"TORVANE_RECORD_LOG_WRITER", nullptr);
  ASSERT_TRUE(started);
  waitForRecords();
  ASSERT_TRUE(TerminateProcess(child.hProcess, 9));
  WaitForSingleObject(child.hProcess, INFINITE);
  DWORD code = 0;
  GetExitCodeProcess(child.hProcess, &code);
  CloseHandle(child.hThread);
  CloseHandle(child.hProcess);
  EXPECT_EQ(code, 9u);
#else
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) WriteUntilKilled(path_);
  waitForRecords();
  ::kill(child, SIGKILL);
  int status = 0;
  ::waitpid(child, &status, 0);
  EXPECT_TRUE(WIFSIGNALED(status));
#endif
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
