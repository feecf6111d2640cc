// What `--version` says of both programs: the version, the build it came from and the platform.
#pragma once

#include <string>

namespace torvane::frontend {

// "torvane 0.1.0\nbuild: <git description> (<build type>)\nplatform: Linux x86_64, <compiler>\n" for
// the program named.
std::string VersionText(const std::string& program);

}  // namespace torvane::frontend
