// The executable's module handle and the system's stock icons, cursors and
// GDI objects.
//
// Stands in for GetModuleHandleW, LoadIconW, LoadCursorW and GetStockObject.
// The handles are fixed tokens: nothing is loaded and nothing can be drawn
// with them; they exist so that a window class can be filled as on the
// platform. Named modules and resources of a module are not supported.
#include <windows.h>
#include <win32_layer.h>

#include <atomic>

namespace {

// Where the platform maps a 64-bit executable by default.
const uintptr_t kExecutableBase = 0x140000000u;
const uintptr_t kIconBase = 0x00010000u;
const uintptr_t kCursorBase = 0x00020000u;
const uintptr_t kStockObjectBase = 0x00900000u;

const WORD kFirstSystemIcon = 32512;  // IDI_APPLICATION
const WORD kLastSystemIcon = 32518;   // IDI_SHIELD
const WORD kFirstSystemCursor = 32512;  // IDC_ARROW
const WORD kLastSystemCursor = 32651;   // IDC_HELP
const int kLastStockObject = 19;        // DC_PEN

std::atomic<bool> g_noExecutableModule{false};

// A resource name given as a number (MAKEINTRESOURCE), or -1.
int ResourceNumber(LPCWSTR name) {
  const uintptr_t value = reinterpret_cast<uintptr_t>(name);
  return value <= 0xFFFF ? static_cast<int>(value) : -1;
}

}  // namespace

extern "C" {

HMODULE WINAPI GetModuleHandleW(LPCWSTR moduleName) {
  if (moduleName != nullptr) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  if (g_noExecutableModule.load()) {
    SetLastError(ERROR_MOD_NOT_FOUND);
    return nullptr;
  }
  return reinterpret_cast<HMODULE>(kExecutableBase);
}

HICON WINAPI LoadIconW(HINSTANCE instance, LPCWSTR iconName) {
  const int number = ResourceNumber(iconName);
  if (instance != nullptr || number < kFirstSystemIcon || number > kLastSystemIcon) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  return reinterpret_cast<HICON>(kIconBase + static_cast<uintptr_t>(number) * 4);
}

HCURSOR WINAPI LoadCursorW(HINSTANCE instance, LPCWSTR cursorName) {
  const int number = ResourceNumber(cursorName);
  if (instance != nullptr || number < kFirstSystemCursor || number > kLastSystemCursor) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  return reinterpret_cast<HCURSOR>(kCursorBase + static_cast<uintptr_t>(number) * 4);
}

HGDIOBJ WINAPI GetStockObject(int object) {
  // 9 is a gap in the platform's numbering.
  if (object < 0 || object > kLastStockObject || object == 9) return nullptr;
  return reinterpret_cast<HGDIOBJ>(kStockObjectBase + static_cast<uintptr_t>(object) * 4);
}

void Win32Layer_SetNoExecutableModule(BOOL on) { g_noExecutableModule.store(on != FALSE); }

}  // extern "C"
