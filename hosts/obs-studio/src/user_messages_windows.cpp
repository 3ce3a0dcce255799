// The message boxes of the Windows build. OBS for Windows ships a Qt built
// by another compiler, which this module cannot call; so each text is a
// MessageBoxW on a thread of its own, owned by OBS's main window when the
// frontend API gives its handle (obs-frontend-api.dll, looked up at run
// time: a libobs program without OBS's window has none, and its box has no
// owner). At unload the boxes still open are closed and their threads
// ended, so no window and no code of this module is left behind.
#include "user_messages.h"

#include <windows.h>

#include <atomic>
#include <chrono>
#include <list>
#include <memory>
#include <mutex>
#include <thread>

#include <util/base.h>
#include <util/bmem.h>
#include <util/platform.h>

namespace miravo_obs {
namespace {

const wchar_t kTitle[] = L"Miravo随机弹幕";

struct Box {
  std::thread thread;
  std::atomic<DWORD> threadId{0};
  std::atomic<bool> done{false};
};

std::mutex boxesMutex;
std::list<std::shared_ptr<Box>>& Boxes() {
  static auto* boxes = new std::list<std::shared_ptr<Box>>;  // threads may outlive statics
  return *boxes;
}

HWND MainWindow() {
  HMODULE frontend = GetModuleHandleW(L"obs-frontend-api.dll");
  if (!frontend) return nullptr;
  using GetHandle = void* (*)();
  auto get = reinterpret_cast<GetHandle>(
      reinterpret_cast<void*>(GetProcAddress(frontend, "obs_frontend_get_main_window_handle")));
  return get ? static_cast<HWND>(get()) : nullptr;
}

// Boxes the streamer has closed: their threads are over or about to be.
void JoinClosed() {
  auto& boxes = Boxes();
  for (auto it = boxes.begin(); it != boxes.end();) {
    if ((*it)->done) {
      (*it)->thread.join();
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
  std::wstring wide(text);
  bfree(text);
  const HWND owner = MainWindow();
  auto box = std::make_shared<Box>();
  std::lock_guard<std::mutex> lock(boxesMutex);
  JoinClosed();
  try {
    box->thread = std::thread([box, wide, owner] {
      box->threadId = GetCurrentThreadId();
      MessageBoxW(owner, wide.c_str(), kTitle, MB_OK | MB_ICONINFORMATION);
      box->done = true;
    });
  } catch (const std::exception&) {
    blog(LOG_WARNING, "[miravo-danmu] no thread for the message box; its text is in the log");
    return;
  }
  Boxes().push_back(box);
}

void CloseUserMessages() {
  std::lock_guard<std::mutex> lock(boxesMutex);
  for (const std::shared_ptr<Box>& box : Boxes()) {
    // The box may not be made yet: ask again until its thread is done.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!box->done && std::chrono::steady_clock::now() < deadline) {
      if (const DWORD id = box->threadId) EnumThreadWindows(id, CloseWindowOf, 0);
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    if (box->done) {
      box->thread.join();
    } else {
      blog(LOG_ERROR, "[miravo-danmu] a message box did not close; its thread is left running");
      box->thread.detach();
    }
  }
  Boxes().clear();
}

}  // namespace miravo_obs
