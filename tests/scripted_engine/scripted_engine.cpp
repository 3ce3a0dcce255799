// A scripted native engine for the cross-platform scene check: the runtime
// layer loads it as Quendo.dll and calls Quendo.Quendo.Command. It picks no
// comments and shows no form; on "start:" it queues the source's window,
// and a thread of its own plays one fixed script to each queued window in
// turn: comments in UTF-16 (Latin, CJK, emoji), a switch to ANSI with a
// GBK comment and back, settings (codes 101-103), a random colour (203),
// log lines (200) and a last comment that stays ("Danmu 弹幕 N 号", the
// N-th window, in GBK for even N). One thread for every
// window, so the switch to ANSI, which holds for all windows, never meets
// another window's UTF-16 comment. "stop:" is answered with a log line
// ("scripted engine: stop:ID"), "ShowForm:" as a form the streamer applied:
// a new font size (code 101, "fontSize|44"), a log line, and 0. The same
// source builds as a Linux module and as a Windows DLL.
#include <windows.h>

#include <stdint.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>

namespace {

typedef std::basic_string<WCHAR> Text;

constexpr UINT kMessageUseAnsi = WM_USER + 5;
constexpr UINT kMessageUseUtf16 = WM_USER + 6;
constexpr ULONG_PTR kCodeText = 1;
constexpr ULONG_PTR kCodeSetInt = 101;
constexpr ULONG_PTR kCodeSetString = 102;
constexpr ULONG_PTR kCodeSetColor = 103;
constexpr ULONG_PTR kCodeLog = 200;
constexpr ULONG_PTR kCodeRandomColor = 203;
// Between two messages, so frames are drawn while the script plays.
constexpr auto kStep = std::chrono::milliseconds(40);

// "国标码弹幕" in code page 936, with its terminator.
const char kGbkComment[] = "\xB9\xFA\xB1\xEA\xC2\xEB\xB5\xAF\xC4\xBB";

HWND WindowOfId(int32_t id) { return reinterpret_cast<HWND>(static_cast<LONG_PTR>(id)); }

bool StartsWith(const WCHAR* text, const Text& prefix) {
  for (size_t i = 0; i < prefix.size(); ++i)
    if (text[i] != prefix[i]) return false;
  return true;
}

// The decimal id after a keyword; false unless the rest is a whole int32.
bool ReadId(const WCHAR* digits, int32_t* id) {
  bool negative = *digits == '-';
  if (negative) ++digits;
  if (*digits == 0) return false;
  int64_t value = 0;
  for (; *digits != 0; ++digits) {
    if (*digits < '0' || *digits > '9') return false;
    value = value * 10 + (*digits - '0');
    if (value > 2147483648LL) return false;
  }
  value = negative ? -value : value;
  if (value > INT32_MAX || value < INT32_MIN) return false;
  *id = static_cast<int32_t>(value);
  return true;
}

Text Number(int n) {
  std::string digits = std::to_string(n);
  return Text(digits.begin(), digits.end());
}

void SendBytes(HWND window, ULONG_PTR code, const void* bytes, DWORD count) {
  COPYDATASTRUCT data;
  data.dwData = code;
  data.cbData = count;
  data.lpData = const_cast<void*>(bytes);
  SendMessageW(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data));
}

// UTF-16 with its terminator, as the plug-in expects it.
void SendText(HWND window, ULONG_PTR code, const Text& text) {
  SendBytes(window, code, text.c_str(), static_cast<DWORD>((text.size() + 1) * sizeof(WCHAR)));
}

class Script {
 public:
  static Script& Instance() {
    static Script* script = new Script;  // outlives every caller
    return *script;
  }

  void Queue(int32_t id) {
    std::lock_guard<std::mutex> lock(mutex_);
    queued_.push_back(id);
    if (!worker_.joinable()) {
      stopping_ = false;
      worker_ = std::thread(&Script::Run, this);
    }
    wake_.notify_one();
  }

  // Ends the thread. It may be waiting on a window of this thread, so the
  // messages sent here are taken while waiting.
  void Quit() {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      stopping_ = true;
      queued_.clear();
      wake_.notify_one();
    }
    if (!worker_.joinable()) return;
    while (!finished_.load()) {
      MSG msg;
      while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    worker_.join();
    finished_ = false;
  }

 private:
  void Run() {
    int played = 0;
    for (;;) {
      int32_t id = 0;
      {
        std::unique_lock<std::mutex> lock(mutex_);
        wake_.wait(lock, [this] { return stopping_ || !queued_.empty(); });
        if (stopping_) break;
        id = queued_.front();
        queued_.pop_front();
      }
      Play(WindowOfId(id), ++played);
    }
    finished_ = true;
  }

  bool Step() {
    std::this_thread::sleep_for(kStep);
    std::lock_guard<std::mutex> lock(mutex_);
    return !stopping_;
  }

  void Play(HWND window, int n) {
    const Text source = TEXT("scripted engine: source ") + Number(n) + TEXT(": ");
    SendText(window, kCodeLog, source + TEXT("script begins"));
    SendText(window, kCodeText, TEXT("Hello, danmu"));
    if (!Step()) return;
    SendText(window, kCodeText, TEXT("弹幕测试，你好世界"));
    if (!Step()) return;
    SendText(window, kCodeText, TEXT("表情 😀🎉"));
    if (!Step()) return;
    SendMessageW(window, kMessageUseAnsi, 0, 0);
    SendBytes(window, kCodeText, kGbkComment, sizeof kGbkComment);
    if (!Step()) return;
    SendMessageW(window, kMessageUseUtf16, 0, 0);
    SendText(window, kCodeSetInt, TEXT("scriptInt|72"));
    SendText(window, kCodeSetString, TEXT("scriptText|甲|乙"));
    SendText(window, kCodeSetColor, TEXT("scriptColor|255"));
    SendText(window, kCodeRandomColor, TEXT("16711680"));
    SendText(window, kCodeLog, source + TEXT("settings sent, 100% of them"));
    if (!Step()) return;
    // The comment that stays: in UTF-16 for odd sources, in code page 936
    // for even ones, so the last frame shows both decodings.
    if (n % 2 == 1) {
      SendText(window, kCodeText, TEXT("Danmu 弹幕 ") + Number(n) + TEXT(" 号"));
    } else {
      SendMessageW(window, kMessageUseAnsi, 0, 0);
      const std::string last = "Danmu \xB5\xAF\xC4\xBB " + std::to_string(n) + " \xBA\xC5";
      SendBytes(window, kCodeText, last.c_str(), static_cast<DWORD>(last.size() + 1));
      SendMessageW(window, kMessageUseUtf16, 0, 0);
    }
    SendText(window, kCodeLog, source + TEXT("script done"));
  }

  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<int32_t> queued_;
  bool stopping_ = false;
  std::atomic<bool> finished_{false};
  std::thread worker_;
};

}  // namespace

extern "C" __declspec(dllexport) int32_t Quendo_Quendo__Command(const WCHAR* argument) {
  if (argument == nullptr) return 0;
  int32_t id = 0;
  if (StartsWith(argument, TEXT("start:")) && ReadId(argument + 6, &id)) {
    Script::Instance().Queue(id);
  } else if (StartsWith(argument, TEXT("stop:")) && ReadId(argument + 5, &id)) {
    // The plug-in sends it on its source's thread, the window's own.
    SendText(WindowOfId(id), kCodeLog, TEXT("scripted engine: stop:") + Number(id));
  } else if (StartsWith(argument, TEXT("ShowForm:")) && ReadId(argument + 9, &id)) {
    SendText(WindowOfId(id), kCodeSetInt, TEXT("fontSize|44"));
    SendText(WindowOfId(id), kCodeLog, TEXT("scripted engine: form for ") + Number(id) + TEXT(" applied"));
    return 0;
  } else if (StartsWith(argument, TEXT("quit")) && argument[4] == 0) {
    Script::Instance().Quit();
  }
  return 0;
}
