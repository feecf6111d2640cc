#include <windows.h>

#include <chrono>
#include <cwctype>
#include <fstream>
#include <iterator>
#include <map>

#include "RunProgram.h"

namespace torvane::testsupport {
namespace {

std::string ReadText(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::wstring Wide(const std::string& text) {
  if (text.empty()) return {};
  const int size = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
  std::wstring out(static_cast<std::size_t>(size), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size);
  return out;
}

// One argument as the C run-time splits the command line: quoted, backslashes before a quote doubled.
std::wstring Quote(const std::wstring& word) {
  if (!word.empty() && word.find_first_of(L" \t\"") == std::wstring::npos) return word;
  std::wstring q = L"\"";
  std::size_t backslashes = 0;
  for (wchar_t c : word) {
    if (c == L'\\') {
      ++backslashes;
      continue;
    }
    if (c == L'"') {
      q.append(2 * backslashes + 1, L'\\');
    } else {
      q.append(backslashes, L'\\');
    }
    backslashes = 0;
    q.push_back(c);
  }
  q.append(2 * backslashes, L'\\');
  return q + L"\"";
}

// Variable names compare without regard to case. (Not CharUpperBuffW: a test that loads user32 holds
// Wine's desktop process, and with it the output files of every program it started, until it ends.)
std::wstring Upper(std::wstring text) {
  for (wchar_t& c : text) c = static_cast<wchar_t>(std::towupper(c));
  return text;
}

// The caller's environment with `changes` laid over it, as a block for CreateProcessW.
std::wstring EnvironmentBlock(const std::vector<std::pair<std::string, std::string>>& changes) {
  std::map<std::wstring, std::wstring> variables;  // by upper-case name: Windows names ignore case
  std::map<std::wstring, std::wstring> spelling;
  wchar_t* block = GetEnvironmentStringsW();
  for (const wchar_t* p = block; *p != L'\0'; p += wcslen(p) + 1) {
    const std::wstring entry(p);
    const std::size_t equals = entry.find(L'=', 1);  // names like "=C:" start with '='
    if (equals == std::wstring::npos) continue;
    std::wstring key = entry.substr(0, equals);
    const std::wstring upper = Upper(key);
    variables[upper] = entry.substr(equals + 1);
    spelling[upper] = key;
  }
  FreeEnvironmentStringsW(block);
  for (const auto& [name, value] : changes) {
    std::wstring key = Wide(name);
    const std::wstring upper = Upper(key);
    variables[upper] = Wide(value);
    spelling[upper] = key;
  }
  std::wstring out;
  for (const auto& [upper, value] : variables) out += spelling[upper] + L"=" + value + L'\0';
  return out + L'\0';
}

HANDLE OpenForChild(const std::filesystem::path& file, bool write) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  return CreateFileW(file.c_str(), write ? GENERIC_WRITE : GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                     write ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

// Waits, for half a minute at most, until no process holds `file` open any more. A program that uses
// COM's single-threaded apartment makes Wine start its desktop process, which inherits the program's
// standard handles and keeps them for a few seconds after the program has ended (over ten on a loaded
// machine); the folder could not be removed meanwhile.
void WaitUntilReleased(const std::filesystem::path& file) {
  for (int attempt = 0; attempt < 300; ++attempt) {
    const HANDLE h =
        CreateFileW(file.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h != INVALID_HANDLE_VALUE) {
      CloseHandle(h);
      return;
    }
    if (GetLastError() != ERROR_SHARING_VIOLATION) return;
    Sleep(100);
  }
}

// Ctrl-C as a user would press it in the console of the program `processId`: this process joins that
// console for the moment it takes (ignoring the event itself), then goes back to its own, if it had one.
void PressCtrlC(DWORD processId) {
  const bool hadConsole = GetConsoleWindow() != nullptr;
  FreeConsole();
  if (AttachConsole(processId)) {
    SetConsoleCtrlHandler(nullptr, TRUE);
    GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
    Sleep(100);  // the event reaches this process too, on a thread of its own: let it pass ignored
    FreeConsole();
    SetConsoleCtrlHandler(nullptr, FALSE);
  }
  if (hadConsole) AttachConsole(ATTACH_PARENT_PROCESS);
}

}  // namespace

ProgramRun RunProgram(const std::filesystem::path& program, const std::vector<std::string>& args,
                      const std::filesystem::path& directory,
                      const std::vector<std::pair<std::string, std::string>>& environment, const Interrupt& interrupt) {
  ProgramRun run;
  std::wstring commandLine = Quote(program.wstring());
  for (const std::string& a : args) commandLine += L" " + Quote(Wide(a));
  std::wstring env = EnvironmentBlock(environment);

  const HANDLE in = OpenForChild(L"NUL", false);
  const HANDLE out = OpenForChild(directory / "out.txt", true);
  const HANDLE err = OpenForChild(directory / "err.txt", true);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = in;
  startup.hStdOutput = out;
  startup.hStdError = err;
  PROCESS_INFORMATION process{};
  const BOOL started =
      in != INVALID_HANDLE_VALUE && out != INVALID_HANDLE_VALUE && err != INVALID_HANDLE_VALUE &&
      CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, TRUE,
                     // A console of its own for a program to be interrupted, for the Ctrl-C below to reach
                     // it alone (its outputs still go to the files).
                     CREATE_UNICODE_ENVIRONMENT | (interrupt.Wanted() ? CREATE_NEW_CONSOLE : 0u),
                     env.data(), directory.c_str(), &startup, &process);
  for (HANDLE h : {in, out, err}) {
    if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
  }
  if (started) {
    if (interrupt.Wanted()) {
      const auto start = std::chrono::steady_clock::now();
      bool ended = false;
      while (!(ended = WaitForSingleObject(process.hProcess, 5) != WAIT_TIMEOUT) &&
             !InterruptDue(interrupt, start, directory)) {
      }
      if (!ended) PressCtrlC(process.dwProcessId);
    }
    WaitForSingleObject(process.hProcess, INFINITE);
    DWORD code = 0;
    if (GetExitCodeProcess(process.hProcess, &code)) run.status = static_cast<int>(code);
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);
  }
  WaitUntilReleased(directory / "out.txt");
  WaitUntilReleased(directory / "err.txt");
  run.out = ReadText(directory / "out.txt");
  run.err = ReadText(directory / "err.txt");
  return run;
}

unsigned long ProcessNumber() { return GetCurrentProcessId(); }

}  // namespace torvane::testsupport
