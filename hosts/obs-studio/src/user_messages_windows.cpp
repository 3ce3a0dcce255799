// The message boxes of the Windows build. OBS for Windows ships a Qt built
// by another compiler, which this module cannot call; so each text is a
// MessageBoxW on a thread of its own, owned by OBS's main window when the
// frontend API gave its handle at load (dialog_window.h: a libobs program
// without OBS's window has none, and its box has no owner). Each box's thread holds a reference on this module, let go as
// the thread ends (FreeLibraryAndExitThread): after a failed load libobs
// unloads no module but unmaps it at its shutdown, and a box the streamer
// has not closed yet must not lose its code. At a regular unload the boxes
// still open are closed and their threads ended, so no window of this
// module is left behind.
#include "user_messages.h"

#include <windows.h>

#include <chrono>
#include <list>
#include <mutex>
#include <string>
#include <thread>

#include <util/base.h>
#include <util/bmem.h>
#include <util/platform.h>

#include "dialog_window.h"

namespace miravo_obs {
namespace {

const wchar_t kTitle[] = L"Miravo随机弹幕";

struct Box {
  std::wstring text;
  HWND owner = nullptr;
  HMODULE self = nullptr;  // the thread's reference on this module
  HANDLE thread = nullptr;
  DWORD threadId = 0;
  volatile LONG done = 0;
};

std::mutex boxesMutex;
std::list<Box*>& Boxes() {
  static auto* boxes = new std::list<Box*>;  // threads may outlive statics
  return *boxes;
}

DWORD WINAPI BoxThread(void* parameter) {
  Box* box = static_cast<Box*>(parameter);
  MessageBoxW(box->owner, box->text.c_str(), kTitle, MB_OK | MB_ICONINFORMATION);
  HMODULE self = box->self;
  InterlockedExchange(&box->done, 1);
  // Not a line of this module's code runs after this call.
  FreeLibraryAndExitThread(self, 0);
}

void Forget(Box* box) {
  WaitForSingleObject(box->thread, INFINITE);
  CloseHandle(box->thread);
  delete box;
}

// Boxes the streamer has closed: their threads are over or about to be.
void ForgetClosed() {
  auto& boxes = Boxes();
  for (auto it = boxes.begin(); it != boxes.end();) {
    if ((*it)->done) {
      Forget(*it);
      it = boxes.erase(it);
    } else {
      ++it;
    }
  }
}

BOOL CALLBACK CloseWindowOf(HWND window, LPARAM) {
  PostMessageW(window, WM_CLOSE, 0, 0);
  return TRUE;
}

}  // namespace

void ShowUserMessage(const std::string& utf8Text) {
  wchar_t* text = nullptr;
  os_utf8_to_wcs_ptr(utf8Text.c_str(), utf8Text.size(), &text);
  if (!text) return;
  auto* box = new Box;
  box->text = text;
  bfree(text);
  box->owner = reinterpret_cast<HWND>(NamedDialogOwner());
  if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                          reinterpret_cast<LPCWSTR>(&BoxThread), &box->self)) {
    delete box;
    return;
  }
  std::lock_guard<std::mutex> lock(boxesMutex);
  ForgetClosed();
  box->thread = CreateThread(nullptr, 0, BoxThread, box, 0, &box->threadId);
  if (!box->thread) {
    FreeLibrary(box->self);
    delete box;
    blog(LOG_WARNING, "[miravo-danmu] no thread for the message box; its text is in the log");
    return;
  }
  Boxes().push_back(box);
}

void CloseUserMessages() {
  std::lock_guard<std::mutex> lock(boxesMutex);
  auto& boxes = Boxes();
  for (Box* box : boxes) {
    // The box may not be made yet: ask again until its thread is done.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!box->done && std::chrono::steady_clock::now() < deadline) {
      EnumThreadWindows(box->threadId, CloseWindowOf, 0);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (box->done) {
      Forget(box);
    } else {
      // Its reference keeps the module mapped; it ends when the streamer
      // closes it.
      blog(LOG_ERROR, "[miravo-danmu] a message box did not close; it is left open");
      CloseHandle(box->thread);
    }
  }
  boxes.clear();
}

}  // namespace miravo_obs
