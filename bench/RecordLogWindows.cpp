// The bench log on Windows: a handle opened for appending (FILE_APPEND_DATA without FILE_WRITE_DATA), so
// that the system puts every WriteFile at the end of the file, as O_APPEND does on Linux. Where the file
// system takes the end and writes in one step (NTFS), that alone keeps writers sharing the file from
// overwriting or splitting each other's lines; where it does not (Wine seeks to the end, then writes),
// an exclusive lock on a byte far past any real log's end, held around the one WriteFile, makes every
// writer of the file (another thread's handle, another process) wait its turn. The system drops the
// lock of a process that dies, so a killed writer blocks no one.
#include "bench/RecordLog.h"

#include <windows.h>

#include <cstdint>
#include <filesystem>
#include <mutex>
#include <system_error>

namespace torvane::bench {
namespace {

std::string SystemText(DWORD code) { return std::system_category().message(static_cast<int>(code)); }

HANDLE Handle(std::intptr_t file) { return reinterpret_cast<HANDLE>(file); }

// The byte every writer locks: no log grows to 2^62 bytes, and a lock past the end is allowed.
constexpr DWORD kLockOffsetHigh = 0x40000000;

class AppendLock {
 public:
  explicit AppendLock(HANDLE file) : file_(file) {
    OVERLAPPED at{};
    at.OffsetHigh = kLockOffsetHigh;
    held_ = LockFileEx(file_, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &at) != 0;
    if (!held_) error_ = GetLastError();
  }
  ~AppendLock() {
    if (!held_) return;
    OVERLAPPED at{};
    at.OffsetHigh = kLockOffsetHigh;
    UnlockFileEx(file_, 0, 1, 0, &at);
  }
  AppendLock(const AppendLock&) = delete;
  AppendLock& operator=(const AppendLock&) = delete;
  bool Held() const { return held_; }
  DWORD Error() const { return error_; }

 private:
  HANDLE file_;
  bool held_ = false;
  DWORD error_ = 0;
};

}  // namespace

std::unique_ptr<RecordLog> RecordLog::Open(const std::string& path, std::string& error) {
  const std::filesystem::path file(std::u8string(path.begin(), path.end()));
  // FILE_READ_DATA only because a lock needs read or write access; without FILE_WRITE_DATA every write
  // goes to the end.
  const HANDLE handle = CreateFileW(file.c_str(), FILE_APPEND_DATA | FILE_READ_DATA,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL, nullptr);
  if (handle == INVALID_HANDLE_VALUE) {
    error = "cannot open the log " + path + " (" + SystemText(GetLastError()) + ")";
    return nullptr;
  }
  return std::unique_ptr<RecordLog>(new RecordLog(reinterpret_cast<std::intptr_t>(handle), path));
}

RecordLog::~RecordLog() { CloseHandle(Handle(file_)); }

bool RecordLog::AppendLine(std::string_view line, std::string& error) {
  DWORD written = 0;
  if (line.size() > MAXDWORD) {
    error = "a record of " + std::to_string(line.size()) + " bytes is too long for the log " + path_;
    return false;
  }
  // Threads of this process take turns first: they may share one handle, and a handle does not wait
  // for a lock that it holds itself.
  const std::lock_guard<std::mutex> turn(turn_);
  const AppendLock lock(Handle(file_));
  if (!lock.Held()) {
    error = "cannot lock the log " + path_ + " for a record (" + SystemText(lock.Error()) + ")";
    return false;
  }
  // A line that the file ends without (a writer killed in the middle of it) is ended before the record.
  // (A console or a pipe has no end to look at.)
  LARGE_INTEGER size{};
  if (GetFileType(Handle(file_)) == FILE_TYPE_DISK && !GetFileSizeEx(Handle(file_), &size)) {
    error = "cannot read the size of the log " + path_ + " (" + SystemText(GetLastError()) + ")";
    return false;
  }
  if (size.QuadPart > 0) {
    OVERLAPPED at{};
    const auto lastByte = static_cast<std::uint64_t>(size.QuadPart - 1);
    at.Offset = static_cast<DWORD>(lastByte);
    at.OffsetHigh = static_cast<DWORD>(lastByte >> 32);
    char last = '\n';
    DWORD got = 0;
    if (!ReadFile(Handle(file_), &last, 1, &got, &at) || got != 1) {
      error = "cannot read the end of the log " + path_ + " (" + SystemText(GetLastError()) + ")";
      return false;
    }
    DWORD ended = 0;
    if (last != '\n' && (!WriteFile(Handle(file_), "\n", 1, &ended, nullptr) || ended != 1)) {
      error = "cannot write to the log " + path_ + " (" + SystemText(GetLastError()) + ")";
      return false;
    }
  }
  if (!WriteFile(Handle(file_), line.data(), static_cast<DWORD>(line.size()), &written, nullptr)) {
    error = "cannot write to the log " + path_ + " (" + SystemText(GetLastError()) + ")";
    return false;
  }
  if (written != line.size()) {
    const DWORD saved = GetLastError();
    DWORD ended = 0;
    WriteFile(Handle(file_), "\n", 1, &ended, nullptr);
    error = "the log " + path_ + " took only " + std::to_string(written) + " of " + std::to_string(line.size()) +
            " bytes of a record (" + SystemText(saved) + "); that line is incomplete";
    return false;
  }
  if (!FlushFileBuffers(Handle(file_))) {
    error = "cannot flush the log " + path_ + " to the disk (" + SystemText(GetLastError()) + ")";
    return false;
  }
  return true;
}

}  // namespace torvane::bench
