// The bench log on Linux: an O_APPEND descriptor, one write() per record, fdatasync.
#include "bench/RecordLog.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "platform/linux/SystemErrorText.h"

namespace torvane::bench {

std::unique_ptr<RecordLog> RecordLog::Open(const std::string& path, std::string& error) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) {
    error = "cannot open the log " + path + " (" + platform::SystemErrorText(errno) + ")";
    return nullptr;
  }
  return std::unique_ptr<RecordLog>(new RecordLog(fd, path));
}

RecordLog::~RecordLog() { ::close(static_cast<int>(file_)); }

bool RecordLog::AppendLine(std::string_view line, std::string& error) {
  const int fd = static_cast<int>(file_);
  // With O_APPEND the kernel moves to the end and writes in one step, so writers sharing the file (other
  // threads, other processes) never overwrite or split each other's lines; a regular file takes the whole
  // buffer in that step unless the disk is full.
  ssize_t written = -1;
  do {
    written = ::write(fd, line.data(), line.size());
  } while (written < 0 && errno == EINTR);  // interrupted before anything was written
  if (written < 0) {
    error = "cannot write to the log " + path_ + " (" + platform::SystemErrorText(errno) + ")";
    return false;
  }
  if (static_cast<std::size_t>(written) != line.size()) {
    const int saved = errno;
    [[maybe_unused]] const ssize_t n = ::write(fd, "\n", 1);
    error = "the log " + path_ + " took only " + std::to_string(written) + " of " + std::to_string(line.size()) +
            " bytes of a record (" + platform::SystemErrorText(saved) + "); that line is incomplete";
    return false;
  }
  if (::fdatasync(fd) != 0) {
    error = "cannot flush the log " + path_ + " to the disk (" + platform::SystemErrorText(errno) + ")";
    return false;
  }
  return true;
}

}  // namespace torvane::bench
