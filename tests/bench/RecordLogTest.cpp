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

// The writer that is killed: appends records of every size up to nearly a page (real records are a few
// hundred bytes), so that many of them would cross from one page of the file into the next, until it is.
[[noreturn]] void WriteUntilKilled(const std::string& path) {
  std::string error;
  auto log = RecordLog::Open(path, error);
  for (int i = 0; log; ++i) log->Append(Record(1, i, static_cast<std::size_t>(i * 997 % 3700)), error);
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

#ifndef _WIN32
TEST_F(RecordLogTest, RecordsAreKeptWithinOnePageOfTheFile) {
  // What keeps a killed writer from leaving half a record: one that would cross into the next page of the
  // file starts that page, and the line before it ends with blanks that JSON allows. (Linux's
  // writes stop between pages when the writer is killed; that is what this works around.)
  const auto page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));  // the page the writer goes by
  std::string error;
  auto log = RecordLog::Open(path_, error);
  ASSERT_NE(log, nullptr) << error;
  std::size_t records = 0;
  for (; records < 40 || fs::file_size(path_) < 4 * page; ++records)  // over several pages, whatever their size
    ASSERT_TRUE(log->Append(Record(0, static_cast<int>(records), records * 997 % 3700), error)) << error;
  const std::string text = Contents();
  std::size_t start = 0;
  int moved = 0;
  for (std::size_t end = text.find('\n'); end != std::string::npos; start = end + 1, end = text.find('\n', start)) {
    const std::size_t record = text.find('{', start);
    const std::size_t recordEnd = text.find_last_not_of(' ', end - 1) + 1;
    ASSERT_LT(record, end);
    EXPECT_EQ(record, start) << "a record starts its line";
    EXPECT_EQ(record / page, end / page) << "the record from byte " << record << " crosses a page";
    if (recordEnd != end) {
      ++moved;
      EXPECT_EQ(end % page, page - 1) << "blanks end a line only to move the next record to a page of its own";
    }
  }
  EXPECT_EQ(start, text.size());
  EXPECT_GT(moved, 0) << "no record needed moving: the fixture shows nothing";
  const auto lines = Lines();
  ASSERT_EQ(lines.size(), records);
  for (std::size_t i = 0; i < lines.size(); ++i) EXPECT_EQ(lines[i]["requests"], i);
}

#endif

TEST_F(RecordLogTest, LineTheFileEndsWithoutIsEndedBeforeTheNextRecord) {
  // What a writer killed in the middle of a record longer than a page leaves: kept as it is, and ended.
  const std::string cut = "{\"time\":\"2024-05-01T12:34:56.789Z\",\"command\":\"burn\",\"camera\":{\"pa";
  { std::ofstream(path_, std::ios::binary) << "{\"earlier\":true}\n" << cut; }
  std::string error;
  auto log = RecordLog::Open(path_, error);
  ASSERT_NE(log, nullptr) << error;
  ASSERT_TRUE(log->Append(Record(0, 7, 5000), error)) << error;
  ASSERT_TRUE(log->Append(Record(0, 8, 10), error)) << error;
  const std::string text = Contents();
  ASSERT_EQ(text.rfind("{\"earlier\":true}\n" + cut + "\n", 0), 0u) << text.substr(0, 120);
  std::istringstream in(text);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  ASSERT_EQ(lines.size(), 4u);
  EXPECT_EQ(json::parse(lines[2])["requests"], 7);
  EXPECT_EQ(json::parse(lines[3])["requests"], 8);
  EXPECT_EQ(text.back(), '\n');
}

#ifndef _WIN32
TEST_F(RecordLogTest, LogThatIsAPipeTakesEveryRecord) {
  // --log /dev/stderr, or a pipe to another program: no end of file to look at, nothing to flush.
  int ends[2];
  ASSERT_EQ(::pipe(ends), 0);
  std::string error;
  auto log = RecordLog::Open("/proc/self/fd/" + std::to_string(ends[1]), error);
  ASSERT_NE(log, nullptr) << error;
  EXPECT_TRUE(log->Append(Record(0, 1, 10), error)) << error;
  EXPECT_TRUE(log->Append(Record(0, 2, 10), error)) << error;
  log.reset();
  ::close(ends[1]);
  std::string text;
  char buffer[4096];
  for (ssize_t n = 0; (n = ::read(ends[0], buffer, sizeof buffer)) > 0;) text.append(buffer, static_cast<std::size_t>(n));
  ::close(ends[0]);
  std::istringstream in(text);
  std::string first, second;
  ASSERT_TRUE(std::getline(in, first) && std::getline(in, second)) << text;
  EXPECT_EQ(json::parse(first)["requests"], 1);
  EXPECT_EQ(json::parse(second)["requests"], 2);
}
#endif

TEST_F(RecordLogTest, FileThatCannotBeOpenedIsNamed) {
  std::string error;
  EXPECT_EQ(RecordLog::Open((dir_ / "missing" / "bench.jsonl").string(), error), nullptr);
  EXPECT_NE(error.find("cannot open the log " + (dir_ / "missing" / "bench.jsonl").string()), std::string::npos)
      << error;
}

}  // namespace
}  // namespace torvane::bench
