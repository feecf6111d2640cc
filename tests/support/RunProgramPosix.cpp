#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "RunProgram.h"

namespace torvane::testsupport {
namespace {

std::string ReadText(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

ProgramRun RunProgram(const std::filesystem::path& program, const std::vector<std::string>& args,
                      const std::filesystem::path& directory,
                      const std::vector<std::pair<std::string, std::string>>& environment, const Interrupt& interrupt) {
  const std::string out = (directory / "out.txt").string();
  const std::string err = (directory / "err.txt").string();
  std::vector<std::string> words{program.string()};
  words.insert(words.end(), args.begin(), args.end());
  std::vector<char*> argv;
  argv.reserve(words.size() + 1);
  for (std::string& w : words) argv.push_back(w.data());
  argv.push_back(nullptr);
  // The child's environment is made here, before fork: setenv in the child allocates, and a thread of
  // this process that held the allocator's lock at the fork would leave it locked there forever.
  std::vector<std::string> variables;
  for (char** v = environ; *v != nullptr; ++v) {
    const std::string_view variable(*v);
    const std::string_view name = variable.substr(0, variable.find('='));
    const auto replaced = [&](const auto& given) { return given.first == name; };
    if (std::none_of(environment.begin(), environment.end(), replaced)) variables.emplace_back(variable);
  }
  // A variable given twice takes its last value, as when each was set in turn.
  const std::size_t inherited = variables.size();
  for (const auto& [name, value] : environment) {
    const std::string prefix = name + "=";
    const auto same = std::find_if(variables.begin() + static_cast<std::ptrdiff_t>(inherited), variables.end(),
                                   [&](const std::string& v) { return v.starts_with(prefix); });
    if (same != variables.end()) {
      *same = prefix + value;
    } else {
      variables.push_back(prefix + value);
    }
  }
  std::vector<char*> envp;
  envp.reserve(variables.size() + 1);
  for (std::string& v : variables) envp.push_back(v.data());
  envp.push_back(nullptr);

  ProgramRun run;
  // Emptied before the program starts, so that an earlier run's outputs are never taken for its own.
  std::ofstream(out, std::ios::trunc).close();
  std::ofstream(err, std::ios::trunc).close();
  const pid_t child = fork();
  if (child == 0) {
    // Only what is safe between fork and exec: system calls, no allocation.
    if (chdir(directory.c_str()) != 0) _exit(127);
    const int in = open("/dev/null", O_RDONLY);
    const int o = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int e = open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || o < 0 || e < 0) _exit(127);
    dup2(in, 0);
    dup2(o, 1);
    dup2(e, 2);
    execve(argv[0], argv.data(), envp.data());
    _exit(127);
  }
  if (child < 0) return run;
  int raw = 0;
  bool ended = false;
  if (interrupt.Wanted()) {
    const auto start = std::chrono::steady_clock::now();
    while (!(ended = waitpid(child, &raw, WNOHANG) == child) && !InterruptDue(interrupt, start, directory)) usleep(2000);
    if (!ended) kill(child, SIGINT);
  }
  while (!ended) ended = waitpid(child, &raw, 0) == child;
  run.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  run.out = ReadText(out);
  run.err = ReadText(err);
  return run;
}

unsigned long ProcessNumber() { return static_cast<unsigned long>(getpid()); }

}  // namespace torvane::testsupport
