// torvane-docgen man SOURCE: prints the scdoc source SOURCE with its generated parts filled in, so that
// what the man pages list comes from the code and cannot drift from it:
//   @SIMULATOR_PARTS@   the simulated camera's flash parts (their configuration keys), one row each
// torvane-docgen completion SOURCE: prints the bash completion SOURCE with every @SIMULATOR_PART_KEYS@
// replaced by the parts' keys, separated by spaces (what --sim-part takes).
// Exit status: 0 done; 1 SOURCE unreadable or a placeholder unknown; 2 bad usage.
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>

#include "simcam/FlashCatalogue.h"

namespace {

// Text as scdoc shows it literally.
std::string Literal(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '*' || c == '_' || c == '\\') out += '\\';
    out += c;
  }
  return out;
}

// One entry per part, indented under the item that names them: its key, then its description.
void PrintParts(std::ostream& out) {
  for (const torvane::simcam::FlashPart& part : torvane::simcam::FlashCatalogue()) {
    out << "\t*" << Literal(part.key) << "*\n";
    out << "\t\t" << Literal(part.description) << "\n\n";
  }
}

std::string PartKeys() {
  std::string keys;
  for (const torvane::simcam::FlashPart& part : torvane::simcam::FlashCatalogue()) {
    if (!keys.empty()) keys += ' ';
    keys += part.key;
  }
  return keys;
}

}  // namespace

int main(int argc, char** argv) {
  const std::string_view mode = argc == 3 ? std::string_view(argv[1]) : std::string_view();
  if (mode != "man" && mode != "completion") {
    std::cerr << "usage: torvane-docgen man|completion SOURCE\n";
    return 2;
  }
  std::ifstream in(argv[2]);
  if (!in) {
    std::cerr << "torvane-docgen: cannot read " << argv[2] << "\n";
    return 1;
  }
  std::string line;
  int number = 0;
  while (std::getline(in, line)) {
    ++number;
    if (mode == "completion") {
      static constexpr std::string_view kKeys = "@SIMULATOR_PART_KEYS@";
      for (std::size_t at = line.find(kKeys); at != std::string::npos; at = line.find(kKeys, at))
        line.replace(at, kKeys.size(), PartKeys());
      std::cout << line << "\n";
    } else if (line == "@SIMULATOR_PARTS@") {
      PrintParts(std::cout);
    } else if (line.find('@') == 0 && line.size() > 1 && line.back() == '@') {
      std::cerr << argv[2] << ":" << number << ": no such generated part " << line << "\n";
      return 1;
    } else {
      std::cout << line << "\n";
    }
  }
  return std::cout.flush() ? 0 : 1;
}
