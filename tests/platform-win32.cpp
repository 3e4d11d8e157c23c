// The Windows ways: cmd.exe for redirection, pipes and CreateProcess for a
// live program.

#include <windows.h>

#include <algorithm>
#include <cstdlib>

#include "platform.h"

const std::string_view textlineend = "\r\n";

namespace {

std::string quoted(std::filesystem::path p) { return "\"" + p.make_preferred().u8string() + "\""; }

// True when this is Wine rather than Windows itself.
bool underwine() {
  const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
  return ntdll != nullptr && GetProcAddress(ntdll, "wine_get_version") != nullptr;
}

std::string lasterror() { return "Windows error " + std::to_string(GetLastError()); }

}  // namespace

int runredirected(const std::filesystem::path& program, const std::filesystem::path& folder,
                  const std::filesystem::path& in, const std::filesystem::path& out,
                  const std::string& setup, std::string* err) {
  // No quote may come first: cmd /c would take it and the last one away.
  const std::string command = setup + "cd /d " + quoted(folder) + " && " + quoted(program) + " < " +
                              quoted(in) + " > " + quoted(out);
  // -1: cmd.exe itself did not start, so nothing ran. Wine, on a loaded
  // machine, now and then fails a start that the next one makes: try again
  // before taking it for a failure.
  int status = -1;
  for (int attempt = 0; attempt < 3 && status == -1; ++attempt) {
    if (attempt > 0) Sleep(200);
    status = std::system(command.c_str());
  }
  if (status == -1) *err = "cmd.exe could not be started";
  return status;
}

bool runonstack(std::size_t bytes, const std::function<void()>& work) {
  const HANDLE thread = CreateThread(
      nullptr, bytes,
      [](LPVOID run) -> DWORD {
        (*static_cast<const std::function<void()>*>(run))();
        return 0;
      },
      const_cast<std::function<void()>*>(&work), STACK_SIZE_PARAM_IS_A_RESERVATION, nullptr);
  if (thread == nullptr) return false;
  // A thread that an exception ends (its stack overflowing) ends with the
  // exception's code.
  DWORD code = 1;
  const bool ended = WaitForSingleObject(thread, INFINITE) == WAIT_OBJECT_0 &&
                     GetExitCodeThread(thread, &code) != 0 && code == 0;
  CloseHandle(thread);
  return ended;
}

unreadable unreadablefile() {
  // Wine shows the host's files on drive Z:, and reading /proc/self/mem from
  // its start fails there as it does on Linux; ReadFile reports it as a
  // device that is not ready, and that is the reason the program passes on.
  // Windows has no such file: a locked range would do, but Wine does not
  // enforce locks on reading.
  if (underwine()) return {"Z:/proc/self/mem", "Not ready"};
  return {};
}

// Windows keeps writers out with the share mode instead.
std::string leaseon(const std::filesystem::path&) { return {}; }

struct child::handles {
  HANDLE process = nullptr;
  HANDLE in = nullptr;   // the program's standard input
  HANDLE out = nullptr;  // the program's standard output
  int status = -1;       // its exit status, once it has ended
};

child::child() : h_(new handles) {}

child::~child() {
  closeinput();
  if (h_->out != nullptr) CloseHandle(h_->out);
  if (h_->process != nullptr) {
    TerminateProcess(h_->process, 1);
    WaitForSingleObject(h_->process, INFINITE);
    CloseHandle(h_->process);
  }
}

bool child::start(const std::filesystem::path& program, const std::filesystem::path& folder,
                  std::string* err) {
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  HANDLE inread = nullptr, outwrite = nullptr;
  if (!CreatePipe(&inread, &h_->in, &inherit, 0) || !CreatePipe(&h_->out, &outwrite, &inherit, 0)) {
    *err = lasterror();
    return false;
  }
  // Only the program's own ends are inherited, so its input ends when ours
  // is closed.
  SetHandleInformation(h_->in, HANDLE_FLAG_INHERIT, 0);
  SetHandleInformation(h_->out, HANDLE_FLAG_INHERIT, 0);

  STARTUPINFOW si{};
  si.cb = sizeof si;
  si.dwFlags = STARTF_USESTDHANDLES;
  si.hStdInput = inread;
  si.hStdOutput = outwrite;
  si.hStdError = GetStdHandle(STD_ERROR_HANDLE);
  std::wstring commandline =
      L"\"" + std::filesystem::path(program).make_preferred().wstring() + L"\"";
  PROCESS_INFORMATION pi{};
  const BOOL started = CreateProcessW(nullptr, commandline.data(), nullptr, nullptr, TRUE, 0,
                                      nullptr, folder.wstring().c_str(), &si, &pi);
  if (!started) *err = lasterror();
  CloseHandle(inread);
  CloseHandle(outwrite);
  if (!started) return false;
  CloseHandle(pi.hThread);
  h_->process = pi.hProcess;
  return true;
}

bool child::write(const std::string& bytes) {
  std::size_t done = 0;
  while (done < bytes.size()) {
    DWORD n = 0;
    if (!WriteFile(h_->in, bytes.data() + done, static_cast<DWORD>(bytes.size() - done), &n,
                   nullptr) ||
        n == 0) {
      return false;
    }
    done += n;
  }
  return true;
}

void child::closeinput() {
  if (h_->in != nullptr) CloseHandle(h_->in);
  h_->in = nullptr;
}

const std::string& child::readto(std::size_t size) {
  char block[4096];
  while (screen_.size() < size) {
    DWORD r = 0;
    const DWORD most = static_cast<DWORD>(std::min(sizeof block, size - screen_.size()));
    if (!ReadFile(h_->out, block, most, &r, nullptr) || r == 0) break;
    screen_.append(block, r);
  }
  return screen_;
}

void child::kill() {
  if (h_->process != nullptr) TerminateProcess(h_->process, 1);
}

int child::finish(bool close) {
  if (close) closeinput();
  if (h_->process == nullptr) return h_->status;
  char block[4096];
  for (DWORD r = 0; ReadFile(h_->out, block, sizeof block, &r, nullptr) && r > 0;) {
    screen_.append(block, r);
  }
  CloseHandle(h_->out);
  h_->out = nullptr;
  DWORD status = 0;
  WaitForSingleObject(h_->process, INFINITE);
  if (GetExitCodeProcess(h_->process, &status)) h_->status = static_cast<int>(status);
  CloseHandle(h_->process);
  h_->process = nullptr;
  return h_->status;
}
