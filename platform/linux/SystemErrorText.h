// The system's words for an error number ("No such file or directory"), safe on any thread: strerror
// may keep its text in a buffer that every thread shares, strerror_r does not. Header only, for every
// Linux-only source (the platform, the bench log, the USB/IP server).
#pragma once

#include <cstring>
#include <string>

namespace torvane::platform {

inline std::string SystemErrorText(int error) {
  char buffer[256];
  return ::strerror_r(error, buffer, sizeof buffer);  // glibc's form: the text, in `buffer` or its own
}

}  // namespace torvane::platform
