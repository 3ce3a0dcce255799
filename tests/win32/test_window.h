// A window whose procedure records every message and can be given a
// handler, for the windowing tests.
#pragma once

#include <windows.h>

#include <functional>
#include <mutex>
#include <vector>

struct RecordedMessage {
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  DWORD threadId;
};

struct TestWindow {
  TestWindow() = default;
  TestWindow(const TestWindow&) = delete;
  TestWindow& operator=(const TestWindow&) = delete;
  // Detaches from a window that outlives the record, so its remaining
  // messages (up to its teardown at thread end) never reach a dead object.
  ~TestWindow();

  // Set before the window is made; returns true when it handled the
  // message and put the result in *result.
  std::function<bool(HWND, UINT, WPARAM, LPARAM, LRESULT* result)> handler;
  HWND hwnd = nullptr;

  std::vector<UINT> Messages();
  std::vector<RecordedMessage> Records();
  int Count(UINT message);
  void Record(const RecordedMessage& record);

 private:
  std::mutex mutex_;
  std::vector<RecordedMessage> records_;
};

extern const WCHAR kTestClass[];

// Registers the test class once per process.
void RegisterTestClass();

// Makes a window of the test class on the calling thread; null on failure.
HWND CreateTestWindow(TestWindow* window);
