// On Windows, linked into the tool with the fault seam: the C runtime's flush of a file (_commit), which the file
// services call through the runtime's import, taken here so that the log of calls shows each one and a test can
// make one fail ("commit ENOSPC 1": a disk found full only as the bytes go out). It flushes as the runtime's does.

#include "fault_seam.h"

#include <cerrno>
#include <io.h>
#include <windows.h>

namespace {

int __cdecl logged_commit(int descriptor) {
  if (const int error = kobu::testing::injected_error("commit")) {
    errno = error;
    return -1;
  }
  const auto handle = reinterpret_cast<HANDLE>(_get_osfhandle(descriptor));
  return handle != INVALID_HANDLE_VALUE && FlushFileBuffers(handle) ? 0 : -1;
}

} // namespace

// The import's own pointer: the runtime's import library gives it only where no object of the program does.
extern "C" {
int(__cdecl* __imp__commit)(int) = logged_commit;
}
