// The built `torvane` binary run as a bench script runs it, in a folder of the test's own.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "RunProgram.h"

namespace torvane_cli_test {

namespace fs = std::filesystem;

using Outcome = torvane::testsupport::ProgramRun;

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
    dir_ = fs::temp_directory_path() / ("torvane-cli-" + std::to_string(torvane::testsupport::ProcessNumber()) +
                                        "-" + ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  using Variables = std::vector<std::pair<std::string, std::string>>;

  // Runs torvane in the test's folder with LANG=C and `environment` laid over it, standard input closed;
  // interrupted as by Ctrl-C when `interrupt` says.
  Outcome Torvane(const std::vector<std::string>& args, const torvane::testsupport::Interrupt& interrupt = {},
                  const Variables& environment = {}) {
    Variables variables{{"LANG", "C"}, {"LC_ALL", ""}, {"LANGUAGE", ""}};
    variables.insert(variables.end(), environment.begin(), environment.end());
    return torvane::testsupport::RunProgram(TORVANE_BINARY, args, dir_, variables, interrupt);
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
