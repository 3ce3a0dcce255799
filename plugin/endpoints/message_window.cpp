#include "endpoints/message_window.h"

HWND CreateMessageWindow() { return nullptr; }
LRESULT CALLBACK MessageWindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcW(window, message, wParam, lParam);
}
void DestroyMessageWindows() {}
