// torvane-docgen man SOURCE: prints the scdoc source SOURCE with its generated parts filled in, so that
// what the man pages list comes from the code and cannot drift from it:
//   @SIMULATOR_PARTS@   the simulated camera's flash parts (their configuration keys), one row each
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

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3 || std::string_view(argv[1]) != "man") {
    std::cerr << "usage: torvane-docgen man SOURCE\n";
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
    if (line == "@SIMULATOR_PARTS@") {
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
