/*
 * Turns observed enumerations, binds and requests into the trace's one-line records and writes
 * each under a mutex. FormatTraceLine builds a request's line from the event: HexBytes for the
 * buffers, ResultText for the code, and a symbolic name for the error number.
 */
#include "platform/RequestTrace.h"

#include <cerrno>
#include <cstring>

namespace torvane::platform {

namespace {

// With glibc, strerrorname_np gives the symbolic name; elsewhere the short table is searched. A
// number with no name there, e.g. 9999, is printed as "9999".
std::string ErrnoName(int error) {
#if defined(__GLIBC__)
  if (const char* name = ::strerrorname_np(error)) return name;
#else
  // Without glibc's names (the Windows build): those a camera's driver or the USB stack gives.
  struct Name {
    int error;
    const char* name;
  };
  static constexpr Name kNames[] = {
      {EPERM, "EPERM"},   {ENOENT, "ENOENT"},       {EINTR, "EINTR"},         {EIO, "EIO"},
      {ENXIO, "ENXIO"},   {EAGAIN, "EAGAIN"},       {ENOMEM, "ENOMEM"},       {EACCES, "EACCES"},
      {EBUSY, "EBUSY"},   {ENODEV, "ENODEV"},       {EINVAL, "EINVAL"},       {ENOSPC, "ENOSPC"},
      {EPIPE, "EPIPE"},   {ERANGE, "ERANGE"},       {EPROTO, "EPROTO"},       {EOVERFLOW, "EOVERFLOW"},
      {ETIMEDOUT, "ETIMEDOUT"}, {ECONNRESET, "ECONNRESET"},
  };
  for (const Name& n : kNames) {
    if (n.error == error) return n.name;
  }
#endif
  return std::to_string(error);
}

}  // namespace

std::string HexBytes(std::span<const std::uint8_t> bytes) {
  if (bytes.empty()) return "-";
  std::string text;
  text.reserve(bytes.size() * 2);
  static constexpr char kDigits[] = "0123456789abcdef";
  for (const std::uint8_t b : bytes) {
    // The high nibble comes first, so the byte 0x1f becomes "1f".
    text += kDigits[b >> 4];
    text += kDigits[b & 0x0F];
  }
  return text;
}

std::string FormatTraceLine(const RequestEvent& e) {
  std::string line = "at=" + std::to_string(e.atMs) + " took=" + std::to_string(e.tookMs) +
                     " device=" + (e.device ? *e.device : std::string("?"));
  if (e.kind == RequestEvent::Kind::Node) {
    line += " node=" + std::to_string(e.node) + " " + RequestDirection(e);
  } else {
    line += " " + RequestDirection(e) + " set=" + e.set.ToString();
  }
  line += " sel=" + std::to_string(e.id) + " sent=" + HexBytes(e.sent) + " answered=" + HexBytes(e.answered) +
          " result=" + ResultText(e.result);
  if (e.error != 0) line += " errno=" + ErrnoName(e.error);
  // Line breaks in the platform's text become spaces, so each record stays on a single line of the
  // trace.
  if (!e.why.empty()) {
    std::string why = e.why;
    for (char& c : why)
      if (c == '\n' || c == '\r') c = ' ';
    line += " why=" + why;
  }
  return line;
}

RequestTrace::RequestTrace(CameraPlatform& inner, Clock& clock, std::ostream& out)
    : ObservingPlatform(inner, &clock), out_(out) {
  out_ << "# torvane request trace: at took device node direction sel sent answered result [errno] [why]\n";
}

void RequestTrace::OnEnumerate(HResult result, std::size_t count, std::uint64_t atMs, std::uint64_t tookMs) {
  const std::lock_guard lock(mutex_);
  out_ << "at=" << atMs << " took=" << tookMs << " enumerate count=" << count << " result=" << ResultText(result)
       << '\n';
}

void RequestTrace::OnBind(HResult result, std::size_t index, const std::string& device, std::uint64_t atMs) {
  const std::lock_guard lock(mutex_);
  // The took value is measured here, after both the bind and the path read have finished, from the
  // start time the caller passed in.
  out_ << "at=" << atMs << " took=" << NowMs() - atMs << " bind index=" << index << " device=" << device
       << " result=" << ResultText(result) << '\n';
}

void RequestTrace::OnRequest(const RequestEvent& event) {
  // The line is formatted before the lock is taken, so cameras on other threads wait only for the
  // write itself.
  std::string line = FormatTraceLine(event) + '\n';
  const std::lock_guard lock(mutex_);
  out_ << line;
}

}  // namespace torvane::platform
