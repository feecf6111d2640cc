/*
 * Decides, at each poll of a running program, whether it is due to be interrupted. The trigger is
 * either elapsed time or every expected text having appeared in its captured outputs, with a
 * one-minute cap on waiting for texts.
 */
#include "RunProgram.h"

#include <fstream>
#include <iterator>

namespace torvane::testsupport {

bool InterruptDue(const Interrupt& interrupt, std::chrono::steady_clock::time_point start,
                  const std::filesystem::path& directory) {
  const auto elapsed = std::chrono::steady_clock::now() - start;
  if (interrupt.afterMs >= 0 && elapsed >= std::chrono::milliseconds(interrupt.afterMs)) return true;
  if (interrupt.onceShown.empty()) return false;
  // When there are texts to wait for, a minute ends the wait even if afterMs is set longer.
  if (elapsed >= std::chrono::minutes(1)) return true;
  std::string shown;
  // Both output files are reread and joined on every call, so each text may appear in either one.
  for (const char* name : {"out.txt", "err.txt"}) {
    std::ifstream in(directory / name, std::ios::binary);
    shown.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  for (const std::string& text : interrupt.onceShown) {
    if (shown.find(text) == std::string::npos) return false;
  }
  return true;
}

}  // namespace torvane::testsupport
