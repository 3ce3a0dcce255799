// The endpoint windows: one hidden top-level window per source, through
// which the engine sends texts, settings, log lines and encoding switches.
//
// The procedure runs on the thread that created the window, while the frame
// calls may run on another, so it takes PluginLock() around every registry
// and settings access. It never holds the lock while logging, decoding or
// destroying a window: destruction comes back into this procedure.
#include "endpoints/message_window.h"

#include <stdint.h>

#include "config/settings_command.h"
#include "endpoints/endpoint_liveness.h"
#include "endpoints/inbound_payload.h"
#include "endpoints/instance_registry.h"
#include "endpoints/signed_bits.h"
#include "shell/command_channel.h"
#include "shell/module_state.h"

namespace {

const DWORD kWindowStyle = WS_OVERLAPPEDWINDOW | WS_VSCROLL | WS_HSCROLL;
const UINT kCloseTimeoutMs = 200;

// The value with its top byte forced on, read back as a signed colour.
int OpaqueColor(int value) {
  return AsSigned32(static_cast<uint32_t>(value) | 0xFF000000u);
}

// Writes a "name|value" setting; nothing when the name or value is empty or
// there is no separator. Called with the lock held.
void StoreNamedSetting(XElement* data, ULONG_PTR code, const String& text) {
  const String name = text.GetToken(0, TEXT('|'));
  CTSTR valueText = text.GetTokenOffset(1, TEXT('|'));
  if (name.IsEmpty() || !valueText || !*valueText) return;
  const String value(valueText);
  switch (code) {
    case CopyDataSetInt:
      data->SetInt(name.Array(), value.ToInt(10));
      break;
    case CopyDataSetString:
      data->SetString(name.Array(), value.Array());
      break;
    case CopyDataSetColor:
      data->SetInt(name.Array(), OpaqueColor(value.ToInt(10)));
      break;
    default:
      break;
  }
}

LRESULT HandleCopyData(HWND window, const COPYDATASTRUCT* payload) {
  if (!payload) return 0;
  bool ansi;
  {
    PluginGuard guard(PluginLock());
    if (!FindByWindow(window)) return 0;
    ansi = moduleState.usingAscii == 1;
  }

  String text;
  if (!DecodeInboundPayload(*payload, ansi, text)) {
    Log(TEXT("MessageWindowProc: no storage to decode a message of %u bytes"),
        static_cast<unsigned>(payload->cbData));
    return 0;
  }

  const ULONG_PTR code = payload->dwData;
  if (code == CopyDataLog) {
    Log(TEXT("%s"), text.Array() ? text.Array() : TEXT(""));
    return 0;
  }

  PluginGuard guard(PluginLock());
  // Looked up again: the table may have grown while the lock was free.
  InstanceEntry* entry = FindByWindow(window);
  if (!entry) return 0;
  switch (code) {
    case CopyDataText:
      entry->text = text;
      entry->textChanged = 1;
      break;
    case CopyDataSetInt:
    case CopyDataSetString:
    case CopyDataSetColor:
      if (entry->data) {
        StoreNamedSetting(entry->data, code, text);
        // The engine wrote it, so the engine holds it.
        NoteEngineSettings(*entry);
      }
      break;
    case CopyDataRandomForeColor:
      if (entry->data && !text.IsEmpty())
        entry->data->SetInt(TEXT("RandomForeColor"), OpaqueColor(text.ToInt(10)));
      break;
    default:
      break;
  }
  return 0;
}

LRESULT HandleEncodingSwitch(HWND window, int ascii) {
  PluginGuard guard(PluginLock());
  InstanceEntry* entry = FindByWindow(window);
  if (!entry) return 0;
  moduleState.usingAscii = ascii;
  if (entry->data) {
    entry->data->SetInt(TEXT("usingASCII"), ascii);
    NoteEngineSettings(*entry);
  }
  return 0;
}

// Takes a window of another thread down, or at least out of this module.
void CloseForeignWindow(HWND window) {
  DWORD_PTR result = 0;
  if (SendMessageTimeoutW(window, WM_CLOSE, 0, 0, SMTO_ABORTIFHUNG, kCloseTimeoutMs, &result))
    return;
  if (!IsWindow(window)) return;
  // Its thread does not answer: the window lives on, but no longer calls in here.
  SetWindowLongPtrW(window, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&DefWindowProcW));
  Log(TEXT("DestroyMessageWindows: window %d did not close in time; detached"),
      SourceId(window));
}

BOOL CALLBACK TakeDownEndpointWindow(HWND window, LPARAM) {
  if (!IsEndpointWindow(window)) return TRUE;
  if (GetWindowThreadProcessId(window, nullptr) == GetCurrentThreadId())
    DestroyWindow(window);
  else
    CloseForeignWindow(window);
  return TRUE;
}

// The class of a detached window stays registered, and its procedure is
// this one: the module must stay mapped for as long as the process runs, or
// the next window made of the class would call into unmapped code.
void KeepModuleLoaded() {
  HMODULE module = nullptr;
  const LPCWSTR address =
      reinterpret_cast<LPCWSTR>(reinterpret_cast<uintptr_t>(&MessageWindowProc));
  if (GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_PIN,
                         address, &module))
    Log(TEXT("DestroyMessageWindows: the window class stays registered while detached windows "
             "live; the module stays loaded"));
  else
    Log(TEXT("DestroyMessageWindows: the window class stays registered while detached windows "
             "live, and the module could not be kept loaded (error %u)"),
        static_cast<unsigned>(GetLastError()));
}

}  // namespace

HWND CreateMessageWindow() {
  HINSTANCE instance = GetModuleHandleW(nullptr);
  if (!instance) return nullptr;

  WNDCLASSW windowClass = {};
  windowClass.style = CS_HREDRAW | CS_VREDRAW;
  windowClass.lpfnWndProc = MessageWindowProc;
  windowClass.cbClsExtra = 0;
  windowClass.cbWndExtra = 0;
  windowClass.hInstance = instance;
  windowClass.hIcon = LoadIconW(nullptr, IDI_APPLICATION);
  windowClass.hCursor = LoadCursorW(nullptr, IDC_CROSS);
  windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH));
  windowClass.lpszMenuName = nullptr;
  windowClass.lpszClassName = MIRAVO_WINDOW_CLASS;
  // Fails from the second call on because the class exists; that is fine.
  RegisterClassW(&windowClass);

  HWND window = CreateWindowExW(0, MIRAVO_WINDOW_CLASS, MIRAVO_WINDOW_CLASS, kWindowStyle,
                                CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                                nullptr, nullptr, instance, nullptr);

  String platformCommand(TEXT("setPlatform:"));
  platformCommand << TEXT("1");
  SendCommand(platformCommand);

  String initCommand(TEXT("init:"));
  initCommand << SourceId(window);
  SendCommand(initCommand);
  return window;
}

LRESULT CALLBACK MessageWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_DESTROY:
      // Anyone may send it to a live window; the window's end shows in
      // IsLiveEndpoint, not here.
      return 0;
    case WM_CLOSE:
      DestroyWindow(window);
      return 0;
    case WM_COPYDATA:
      return HandleCopyData(window, reinterpret_cast<const COPYDATASTRUCT*>(lParam));
    case MessageUseAnsi:
      return HandleEncodingSwitch(window, 1);
    case MessageUseUtf16:
      return HandleEncodingSwitch(window, 0);
    default:
      return DefWindowProcW(window, message, wParam, lParam);
  }
}

void DestroyMessageWindows() {
  // Every window of the class goes, whatever the registry says of it: an
  // entry may name a window that was sent WM_DESTROY and lives on, and a
  // window may have no entry at all.
  EnumWindows(TakeDownEndpointWindow, 0);
  if (UnregisterClassW(MIRAVO_WINDOW_CLASS, GetModuleHandleW(nullptr)) ||
      GetLastError() == ERROR_CLASS_DOES_NOT_EXIST)
    return;
  KeepModuleLoaded();
}
