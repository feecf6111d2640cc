// The bench log on Linux: one pwrite() per record at the file's end, under a lock every writer of the
// file takes (flock), each record kept within one page of the file where it fits one, fdatasync.
//
// Why a page: the kernel copies a write into the file a page at a time and gives up between two pages
// when the writer is killed (SIGKILL, or a crash of another thread of the process), so a record spread over
// two pages can be left in part, whereas one written within a page is in the file whole or not at all.
// A record that would cross into the next page starts that page instead: the line before it gets blanks
// at its end (JSON allows them) and its line end moves to the page's last byte, in one write within that
// page. A record longer than a page cannot be kept whole that way; if one is left in part, the next
// writer ends its line first, so every record after it starts a line of its own.
#include "bench/RecordLog.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>

#include "platform/linux/SystemErrorText.h"

namespace torvane::bench {
namespace {

// Held around one record: other processes and other descriptors of the file wait for it; the kernel
// drops it when its holder dies.
class FileLock {
 public:
  explicit FileLock(int fd) : fd_(fd) {
    int result = -1;
    do {
      result = ::flock(fd_, LOCK_EX);
    } while (result != 0 && errno == EINTR);
    if (result != 0) error_ = errno;
  }
  ~FileLock() {
    if (error_ == 0) ::flock(fd_, LOCK_UN);
  }
  FileLock(const FileLock&) = delete;
  FileLock& operator=(const FileLock&) = delete;
  int Error() const { return error_; }

 private:
  int fd_;
  int error_ = 0;
};

// Writes `bytes` at `offset` (a file), or as they come (a pipe or a terminal: no offset), as much as it
// takes; the count written, or -1 with errno.
ssize_t WriteAt(int fd, std::string_view bytes, std::optional<off_t> offset) {
  ssize_t written = -1;
  do {
    written = offset ? ::pwrite(fd, bytes.data(), bytes.size(), *offset) : ::write(fd, bytes.data(), bytes.size());
  } while (written < 0 && errno == EINTR);  // interrupted before anything was written
  return written;
}

}  // namespace

std::unique_ptr<RecordLog> RecordLog::Open(const std::string& path, std::string& error) {
  // Read access too: the writer looks at the last byte to see whether the line before is ended.
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
  if (fd < 0) {
    error = "cannot open the log " + path + " (" + platform::SystemErrorText(errno) + ")";
    return nullptr;
  }
  return std::unique_ptr<RecordLog>(new RecordLog(fd, path));
}

RecordLog::~RecordLog() { ::close(static_cast<int>(file_)); }

bool RecordLog::AppendLine(std::string_view line, std::string& error) {
  const int fd = static_cast<int>(file_);
  // Threads of this process take turns first: the lock belongs to the descriptor they share.
  const std::lock_guard<std::mutex> turn(turn_);
  const FileLock lock(fd);
  if (lock.Error() != 0) {
    error = "cannot lock the log " + path_ + " for a record (" + platform::SystemErrorText(lock.Error()) + ")";
    return false;
  }
  struct stat file {};
  if (::fstat(fd, &file) != 0) {
    error = "cannot read the size of the log " + path_ + " (" + platform::SystemErrorText(errno) + ")";
    return false;
  }
  const auto failedWrite = [&] {
    error = "cannot write to the log " + path_ + " (" + platform::SystemErrorText(errno) + ")";
    return false;
  };

  // A pipe or a terminal (--log /dev/stderr) has no end to find and no pages: one write as it comes.
  const bool regular = S_ISREG(file.st_mode);
  off_t end = 0;
  if (regular) {
    end = file.st_size;
    char last = '\n';
    if (end > 0 && ::pread(fd, &last, 1, end - 1) != 1) {
      error = "cannot read the end of the log " + path_ + " (" + platform::SystemErrorText(errno) + ")";
      return false;
    }
    if (last != '\n') {
      // A line left unended (a writer killed in a record longer than a page): ended where it stops.
      if (WriteAt(fd, "\n", end) != 1) return failedWrite();
      ++end;
    }
    const auto page = static_cast<off_t>(::sysconf(_SC_PAGESIZE));
    const off_t intoPage = end % page;
    const auto size = static_cast<off_t>(line.size());
    if (page > 0 && intoPage != 0 && size <= page && intoPage + size > page) {
      // From the line end before (end - 1) to the page's last byte: blanks, then that line end again.
      std::string padding(static_cast<std::size_t>(page - intoPage), ' ');
      padding.push_back('\n');
      if (WriteAt(fd, padding, end - 1) != static_cast<ssize_t>(padding.size())) return failedWrite();
      end += page - intoPage;
    }
  }
  const auto at = [&](off_t offset) { return regular ? std::optional<off_t>(offset) : std::nullopt; };
  const ssize_t written = WriteAt(fd, line, at(end));
  if (written < 0) return failedWrite();
  if (static_cast<std::size_t>(written) != line.size()) {
    const int saved = errno;
    [[maybe_unused]] const ssize_t n = WriteAt(fd, "\n", at(end + written));
    error = "the log " + path_ + " took only " + std::to_string(written) + " of " + std::to_string(line.size()) +
            " bytes of a record (" + platform::SystemErrorText(saved) + "); that line is incomplete";
    return false;
  }
  if (regular && ::fdatasync(fd) != 0) {
    error = "cannot flush the log " + path_ + " to the disk (" + platform::SystemErrorText(errno) + ")";
    return false;
  }
  return true;
}

}  // namespace torvane::bench
