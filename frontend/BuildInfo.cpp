/*
 * Builds the --version text from the build facts and the compiler found by the preprocessor; clang
 * is tested first because clang also defines __GNUC__.
 */
#include "frontend/BuildInfo.h"

#include "frontend/BuildFacts.h"

namespace torvane::frontend {

std::string VersionText(const std::string& program) {
  std::string compiler;
#if defined(__clang__)
  compiler = "clang " __clang_version__;
#elif defined(__GNUC__)
  compiler = "GCC " __VERSION__;
#else
  compiler = "an unknown compiler";
#endif
  return program + " " + kVersion + "\nbuild: " + kBuildDescription + " (" + kBuildType + ")\nplatform: " +
         kPlatform + ", built with " + compiler + "\n";
}

}  // namespace torvane::frontend
