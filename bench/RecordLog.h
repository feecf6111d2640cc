// The bench log: a file that records are appended to, one line each, by any number of threads and
// processes at once (one write per record at the file's end, under a lock that every writer of the file
// takes), so that no record is ever split or mixed with another, and a writer killed in the middle of a
// record leaves only whole lines (on Linux by keeping each record within one page of the file:
// RecordLogPosix.cpp says why).
//
//   std::string error;
//   auto log = RecordLog::Open("bench.jsonl", error);   // null: `error` names the file and why
//   if (!log->Append(record, error)) ...                 // written and flushed to the disk, or why not
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "bench/UnitRecord.h"

namespace torvane::bench {

class RecordLog {
 public:
  // Opens `path` (UTF-8) for appending, creating it (on Linux with mode 0644 less the umask) when it does
  // not exist.
  static std::unique_ptr<RecordLog> Open(const std::string& path, std::string& error);
  ~RecordLog();
  RecordLog(const RecordLog&) = delete;
  RecordLog& operator=(const RecordLog&) = delete;

  // Appends the record as one line with a single write and flushes it to the disk (fdatasync;
  // FlushFileBuffers on Windows). Safe from several threads at once. False, with `error` set, when the
  // line could not be written whole or flushed; a line written in part (a full disk) is ended there with
  // a line end of its own, and a line that the file ends without (a writer killed in the middle of it)
  // is ended before the record, so that every record starts a line of its own.
  bool Append(const UnitRecord& record, std::string& error);

  const std::string& Path() const { return path_; }

 private:
  // The system's file: a descriptor on Linux, a HANDLE on Windows (RecordLogPosix.cpp, RecordLogWindows.cpp).
  using NativeFile = std::intptr_t;
  RecordLog(NativeFile file, std::string path) : file_(file), path_(std::move(path)) {}
  bool AppendLine(std::string_view line, std::string& error);

  const NativeFile file_;
  const std::string path_;
  std::mutex turn_;  // threads of this process, one record at a time
};

}  // namespace torvane::bench
