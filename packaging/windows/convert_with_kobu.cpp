// "Convert with Kobu", the command Explorer runs on a .twl file (and the program a .twl file may be dropped onto):
// kobu.exe, from this program's own folder, on each file named, with the GPX document as well as the three files of
// a plain run (+G). Explorer gives the command a console of its own, which closes when the command ends; so what
// kobu.exe prints is passed on as it comes, and when anything was printed or a run failed the console waits for a
// key, so that no report goes unread. A run with nothing to say closes by itself.
//
// kobu.exe's standard output and standard error reach this program through one pipe, in the order written, and
// leave on its standard output byte for byte, in the code page kobu.exe wrote them in.

#include <windows.h>

#include <conio.h>
#include <shellapi.h>

#include <string>

namespace {

void write_out(const char* bytes, DWORD size) {
  const HANDLE out = GetStdHandle(STD_OUTPUT_HANDLE);
  DWORD written = 0;
  while (size > 0 && WriteFile(out, bytes, size, &written, nullptr) && written > 0) {
    bytes += written;
    size -= written;
  }
}

void write_out(const std::string& text) { write_out(text.data(), static_cast<DWORD>(text.size())); }

// One argument of a command line, quoted as the C runtime's parser reads it back: backslashes are doubled only
// before a quote.
void append_quoted(std::wstring& command_line, const std::wstring& argument) {
  command_line += L'"';
  std::size_t backslashes = 0;
  for (const wchar_t c : argument) {
    if (c == L'\\') {
      ++backslashes;
    } else {
      command_line.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
      backslashes = 0;
    }
    if (c != L'\\') {
      command_line += c;
    }
  }
  command_line.append(2 * backslashes, L'\\');
  command_line += L'"';
}

// The folder this program was started from, with its last backslash.
std::wstring own_folder() {
  std::wstring path(MAX_PATH, L'\0');
  for (;;) {
    const DWORD size = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
    if (size == 0) {
      return std::wstring();
    }
    if (size < path.size()) {
      path.resize(size);
      break;
    }
    path.resize(path.size() * 2);
  }
  return path.substr(0, path.find_last_of(L"\\/") + 1);
}

struct RunResult {
  DWORD exit_status = 0;
  bool printed = false;
};

// Runs kobu.exe +G on one file, passing on all it prints.
RunResult run_kobu(const std::wstring& kobu, const std::wstring& twl_file) {
  RunResult result;
  std::wstring command_line;
  append_quoted(command_line, kobu);
  command_line += L" +G -- ";
  append_quoted(command_line, twl_file);

  SECURITY_ATTRIBUTES inherited{};
  inherited.nLength = sizeof inherited;
  inherited.bInheritHandle = TRUE;
  HANDLE pipe_read = nullptr;
  HANDLE pipe_write = nullptr;
  if (!CreatePipe(&pipe_read, &pipe_write, &inherited, 0)) {
    write_out("Convert with Kobu: no pipe for kobu.exe's messages\r\n");
    result.exit_status = GetLastError();
    result.printed = true;
    return result;
  }
  SetHandleInformation(pipe_read, HANDLE_FLAG_INHERIT, 0);

  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
  startup.hStdOutput = pipe_write;
  startup.hStdError = pipe_write;
  PROCESS_INFORMATION process{};
  const BOOL started = CreateProcessW(kobu.c_str(), command_line.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr,
                                      &startup, &process);
  const DWORD start_error = GetLastError();
  CloseHandle(pipe_write); // the pipe ends when kobu.exe, its only other writer, ends
  if (!started) {
    CloseHandle(pipe_read);
    write_out("Convert with Kobu: kobu.exe could not be started (Windows error " + std::to_string(start_error) +
              ")\r\n");
    result.exit_status = start_error == 0 ? 1 : start_error;
    result.printed = true;
    return result;
  }
  char buffer[4096];
  DWORD size = 0;
  while (ReadFile(pipe_read, buffer, sizeof buffer, &size, nullptr) && size > 0) {
    result.printed = true;
    write_out(buffer, size);
  }
  CloseHandle(pipe_read);
  WaitForSingleObject(process.hProcess, INFINITE);
  GetExitCodeProcess(process.hProcess, &result.exit_status);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  return result;
}

// Waits for a key on a console, or for one byte (or the end) of any other standard input.
void wait_for_key() {
  const HANDLE in = GetStdHandle(STD_INPUT_HANDLE);
  DWORD mode = 0;
  if (GetConsoleMode(in, &mode)) {
    _getch();
    return;
  }
  char c = 0;
  DWORD size = 0;
  ReadFile(in, &c, 1, &size, nullptr);
}

} // namespace

int main() {
  int count = 0;
  LPWSTR* words = CommandLineToArgvW(GetCommandLineW(), &count);
  const std::wstring kobu = own_folder() + L"kobu.exe";
  DWORD exit_status = 0;
  bool printed = false;
  // Each file in turn; with none, kobu.exe says that it has no input file.
  for (int i = 1; i == 1 || i < count; ++i) {
    const RunResult result = run_kobu(kobu, words != nullptr && i < count ? words[i] : L"");
    printed = printed || result.printed;
    if (result.exit_status != 0) {
      exit_status = result.exit_status;
    }
  }
  LocalFree(words);
  if (printed || exit_status != 0) {
    write_out("\r\nHit any key to continue.....");
    wait_for_key();
    write_out("\r\n");
  }
  return static_cast<int>(exit_status);
}
