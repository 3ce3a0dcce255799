// The standard handles and the console test.
//
// Stands in for GetStdHandle and GetConsoleMode: the three standard handles
// are fixed tokens for descriptors 0, 1 and 2, and a handle is a console
// when its descriptor is a terminal. The mode is the platform's default
// for a console; changing it (SetConsoleMode), console buffers and every
// other console call are left out.
#include <windows.h>

#include <unistd.h>

namespace {

// Distinct non-null tokens that are neither a window nor any other handle
// the layer gives out.
char standardTokens[3];

int DescriptorOf(HANDLE handle) {
  for (int fd = 0; fd < 3; ++fd)
    if (handle == static_cast<HANDLE>(&standardTokens[fd])) return fd;
  return -1;
}

}  // namespace

extern "C" HANDLE WINAPI GetStdHandle(DWORD which) {
  switch (which) {
    case STD_INPUT_HANDLE: return &standardTokens[0];
    case STD_OUTPUT_HANDLE: return &standardTokens[1];
    case STD_ERROR_HANDLE: return &standardTokens[2];
    default:
      SetLastError(ERROR_INVALID_HANDLE);
      return INVALID_HANDLE_VALUE;
  }
}

extern "C" BOOL WINAPI GetConsoleMode(HANDLE console, LPDWORD mode) {
  const int fd = DescriptorOf(console);
  // A redirected standard handle is no console, as on the platform.
  if (fd < 0 || !isatty(fd)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (mode)
    *mode = fd == 0 ? ENABLE_PROCESSED_INPUT | ENABLE_LINE_INPUT | ENABLE_ECHO_INPUT
                    : ENABLE_PROCESSED_OUTPUT | ENABLE_WRAP_AT_EOL_OUTPUT;
  return TRUE;
}
