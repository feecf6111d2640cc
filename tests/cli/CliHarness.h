// The built `torvane` binary run as a bench script runs it, in a folder of the test's own.
#pragma once

#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace torvane_cli_test {

namespace fs = std::filesystem;

struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

inline std::string Quote(const std::string& word) {
  std::string q = "'";
  for (char c : word) q += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return q + "'";
}

inline std::string ReadText(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline std::vector<std::uint8_t> ReadBytes(const fs::path& file) {
  const std::string text = ReadText(file);
  return {text.begin(), text.end()};
}

inline void WriteBytes(const fs::path& file, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(file, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

class CommandLine : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("torvane-cli-" + std::to_string(::getpid()) + "-" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Runs torvane in the test's folder with LANG=C, standard input closed; `prefix` goes before the
  // program (a `timeout` that sends it a signal, say), `pipe` after it ("| cmp - file": then the status
  // and standard output are the pipe's end's).
  Outcome Torvane(const std::vector<std::string>& args, const std::string& prefix = {}, const std::string& pipe = {}) {
    std::string command = "cd " + Quote(dir_.string()) + " && LANG=C LC_ALL= LANGUAGE= " + prefix + " " +
                          Quote(TORVANE_BINARY);
    for (const auto& a : args) command += " " + Quote(a);
    command += pipe.empty() ? " >out.txt 2>err.txt </dev/null" : " 2>err.txt </dev/null " + pipe + " >out.txt";
    const int raw = std::system(command.c_str());
    Outcome run;
    run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    run.out = ReadText(dir_ / "out.txt");
    run.err = ReadText(dir_ / "err.txt");
    return run;
  }

  fs::path Path(const std::string& name) const { return dir_ / name; }

  // A configuration file for --simulate=.
  std::string Config(const std::string& name, const std::string& text) {
    std::ofstream(Path(name)) << text;
    return "--simulate=" + Path(name).string();
  }

  fs::path dir_;
};

}  // namespace torvane_cli_test
