// The built `torvane` on a pseudo-terminal of 80 columns, as a person at a bench sees it: a burn of the
// simulated camera whose every request takes a real millisecond. The progress is one line redrawn in
// place, never wider than the terminal, also after the window is narrowed while it runs, with one
// percentage that only moves forward to 100.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <string>
#include <string_view>
#include <vector>

#include <gtest/gtest.h>

#include "cli/Terminal.h"
#include "tests/cli/CliHarness.h"

namespace {

using namespace torvane_cli_test;

// Control sequences (ESC [ ... letter) taken out: what is left takes columns.
std::string Visible(const std::string& text) {
  static const std::regex control("\x1b\\[[0-9;?]*[A-Za-z]");
  return std::regex_replace(text, control, "");
}

struct Piece {
  std::string text;  // between two line ends or carriage returns, as drawn
  bool narrowed;     // written after the window was narrowed
};

struct TerminalRun {
  int status = -1;
  std::vector<Piece> pieces;
  std::size_t newlines = 0;
  double seconds = 0;
};

void SetSize(int fd, unsigned short columns) {
  winsize size{};
  size.ws_row = 24;
  size.ws_col = columns;
  ASSERT_EQ(::ioctl(fd, TIOCSWINSZ, &size), 0);
}

// Runs torvane with `args` on a new pseudo-terminal `columns` wide; once `narrowAfter` has been drawn
// the window is made `narrowTo` columns wide.
TerminalRun RunOnTerminal(const std::vector<std::string>& args, unsigned short columns, const std::string& narrowAfter,
                          unsigned short narrowTo) {
  TerminalRun run;
  const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
  EXPECT_GE(master, 0);
  EXPECT_EQ(::grantpt(master), 0);
  EXPECT_EQ(::unlockpt(master), 0);
  std::array<char, 128> slaveBuffer{};
  EXPECT_EQ(::ptsname_r(master, slaveBuffer.data(), slaveBuffer.size()), 0);
  const std::string slaveName(slaveBuffer.data());
  SetSize(master, columns);
  // Arguments and environment are made before fork: the child only makes system calls (an allocation
  // there could find the allocator locked by a thread of this process at the fork).
  std::vector<std::string> words{TORVANE_BINARY};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  argv.reserve(words.size() + 1);
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  std::vector<std::string> variables{"LANG=C"};
  for (char** v = environ; *v != nullptr; ++v) {
    const std::string_view variable(*v);
    const std::string_view name = variable.substr(0, variable.find('='));
    if (name != "LANG" && name != "LC_ALL" && name != "LANGUAGE") variables.emplace_back(variable);
  }
  std::vector<char*> envp;
  envp.reserve(variables.size() + 1);
  for (std::string& v : variables) envp.push_back(v.data());
  envp.push_back(nullptr);
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = ::fork();
  if (child == 0) {
    ::setsid();
    const int slave = ::open(slaveName.c_str(), O_RDWR);
    if (slave < 0) ::_exit(126);
    ::ioctl(slave, TIOCSCTTY, 0);
    ::dup2(slave, 0);
    ::dup2(slave, 1);
    ::dup2(slave, 2);
    ::close(master);
    ::execve(argv[0], argv.data(), envp.data());
    ::_exit(127);
  }
  std::string all;
  std::string current;
  bool narrowed = false;
  for (;;) {
    pollfd p{master, POLLIN, 0};
    if (::poll(&p, 1, 60000) <= 0) break;  // a minute without a byte: the run is stuck
    char buffer[4096];
    const ssize_t got = ::read(master, buffer, sizeof buffer);
    if (got <= 0) break;  // EIO: the program and its terminal are gone
    for (ssize_t i = 0; i < got; ++i) {
      const char c = buffer[i];
      all += c;
      if (c == '\r' || c == '\n') {
        if (c == '\n') ++run.newlines;
        run.pieces.push_back({Visible(current), narrowed});
        current.clear();
      } else {
        current += c;
      }
    }
    if (!narrowed && !narrowAfter.empty() && all.find(narrowAfter) != std::string::npos) {
      SetSize(master, narrowTo);
      narrowed = true;
    }
  }
  if (!current.empty()) run.pieces.push_back({Visible(current), narrowed});
  int raw = 0;
  ::waitpid(child, &raw, 0);
  ::close(master);
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  return run;
}

TEST_F(CommandLine, ABurnOnAnEightyColumnTerminalIsOneLineThatNeverGoesBack) {
  const std::string config = Config("slow.conf", "latency_ms = 1\nlatency = real\n");
  const TerminalRun run = RunOnTerminal({config, "--sim-flash", Path("flash.bin").string(), "burn",
                                         TORVANE_SAMPLE, "--verify", "sampled"},
                                        80, "programming", 50);
  ASSERT_EQ(run.status, 0);
  std::vector<int> percents;
  std::string shown;
  // What was in the terminal's buffer when the window narrowed was drawn to the old width; once one
  // drawing fits the new width, every later one must.
  bool sawNarrowed = false;
  std::size_t widest = 0, widestNarrowed = 0;
  static const std::regex percent("([0-9]+)%  ");
  for (const Piece& piece : run.pieces) {
    shown += piece.text + "|";
    const std::size_t width = torvane::cli::DisplayWidth(piece.text);
    EXPECT_LE(width, 80u) << piece.text;
    std::smatch m;
    if (std::regex_search(piece.text, m, percent)) {
      percents.push_back(std::stoi(m[1]));
      if (piece.narrowed && width <= 50) sawNarrowed = true;
    }
    if (sawNarrowed) {
      EXPECT_LE(width, 50u) << piece.text;
      widestNarrowed = std::max(widestNarrowed, width);
    } else {
      widest = std::max(widest, width);
    }
  }
  ASSERT_FALSE(percents.empty()) << shown;
  EXPECT_TRUE(sawNarrowed) << "the narrowed window was drawn in";
  EXPECT_EQ(percents.front(), 0);
  EXPECT_EQ(percents.back(), 100);
  EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end())) << shown;
  // "Burning...", the progress line ended, "Burn Successes!": the line itself is redrawn in place.
  EXPECT_LE(static_cast<double>(run.newlines), 1 + run.seconds) << run.newlines << " lines in " << run.seconds << " s";
  EXPECT_NE(shown.find("|Burn Successes!|"), std::string::npos) << shown;
  std::ostringstream figures;
  figures << run.pieces.size() << " drawings, " << run.newlines << " lines in " << run.seconds << " s; widest "
          << widest << " columns at 80, " << widestNarrowed << " at 50; percentages:";
  int last = -1;
  for (const int p : percents)
    if (p != last) figures << ' ' << (last = p);
  RecordProperty("figures", figures.str());
  std::cout << figures.str() << '\n';
}

TEST_F(CommandLine, AnImageIsNotWrittenOntoTheTerminal) {
  const TerminalRun run = RunOnTerminal({"--sim-flash", Path("flash.bin").string(), "export", "--output", "-"}, 80, "", 0);
  EXPECT_EQ(run.status, 2);
  std::string shown;
  for (const Piece& piece : run.pieces) shown += piece.text + "\n";
  EXPECT_NE(shown.find("--output - writes the image to standard output, which is a terminal here"), std::string::npos)
      << shown;
}

}  // namespace
