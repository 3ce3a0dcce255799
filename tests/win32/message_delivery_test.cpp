// Sent and posted messages across threads: who runs the procedure, when,
// and what a send returns when its window or thread goes away.
#include <windows.h>
#include <win32_layer.h>

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <cstring>
#include <future>
#include <mutex>
#include <string>
#include <thread>

#include "test_window.h"

namespace {

// Waits (without a time limit) until `count` sends wait for the window.
void WaitForPendingSends(HWND window, int count) {
  while (Win32Layer_PendingSendCount(window) < count) Sleep(1);
}

// Pumps the calling thread's messages until `done` is set by a procedure.
void PumpUntil(const std::atomic<bool>& done) {
  // The loop rechecks `done` only after GetMessageW returns, and GetMessageW returns only for a
  // posted message. A sent message runs inside the call, which then goes on waiting. That is why
  // the tests end the pump with a posted kDone.
  MSG msg;
  while (!done.load()) {
    const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
    // -1 means an error and is nonzero, so without this check it would be dispatched as if a
    // message had arrived. The assertion leaves only this helper, not the calling test.
    ASSERT_NE(got, -1);
    // FALSE stands for WM_QUIT, which is not dispatched. The loop still goes on until `done` is
    // set.
    if (got) DispatchMessageW(&msg);
  }
}

// Must differ from the messages the handlers answer, since they tell the end of the traffic from
// the traffic itself by this number.
const UINT kDone = WM_USER + 100;

TEST(SendMessage, SameThreadCallsTheProcedureDirectly) {
  TestWindow window;
  // Returning false passes the message on to DefWindowProcW. The creation messages need this: a
  // handler that claimed WM_NCCREATE and left the result at 0 would refuse the window.
  window.handler = [](HWND, UINT message, WPARAM wParam, LPARAM, LRESULT* result) {
    if (message != WM_USER) return false;
    *result = static_cast<LRESULT>(wParam * 2);
    return true;
  };
  ASSERT_NE(CreateTestWindow(&window), nullptr);
  // Read after creation, so that the messages of creation do not enter the difference of one
  // checked below.
  const uint64_t before = Win32Layer_DeliveredMessageCount();
  EXPECT_EQ(SendMessageW(window.hwnd, WM_USER, 21, 0), 42);
  EXPECT_EQ(Win32Layer_DeliveredMessageCount(), before + 1);
  // TestProc records a message before it calls the handler, so the send just made is the last
  // record.
  EXPECT_EQ(window.Records().back().threadId, GetCurrentThreadId());
}

TEST(SendMessage, CrossThreadCopyDataRunsOnTheOwnerWhilePayloadIsValid) {
  // Only `done` is atomic. `received` and `handledOn` are written by the handler on the window's
  // own thread, which is also the thread that reads them, and `sendResult` is read after the join.
  std::atomic<bool> done{false};
  std::string received;
  DWORD handledOn = 0;
  TestWindow window;
  window.handler = [&](HWND, UINT message, WPARAM, LPARAM lParam, LRESULT* result) {
    if (message == kDone) {
      done = true;
      return true;
    }
    if (message != WM_COPYDATA) return false;
    const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
    // The bytes are copied with an explicit length, because cbData does not count the terminator
    // and the sender overwrites the buffer as soon as its send returns.
    received.assign(static_cast<const char*>(data->lpData), data->cbData);
    handledOn = GetCurrentThreadId();
    *result = static_cast<LRESULT>(data->dwData) + 1000;
    return true;
  };
  ASSERT_NE(CreateTestWindow(&window), nullptr);
  HWND hwnd = window.hwnd;
  LRESULT sendResult = 0;
  std::thread sender([&] {
    {
      // The payload lives on the sender's stack and dies right after the send.
      char payload[] = "hello from afar";
      // strlen gives 15 here, one less than the array's size of 16.
      COPYDATASTRUCT data{7, static_cast<DWORD>(strlen(payload)), payload};
      sendResult = SendMessageW(hwnd, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data));
      // Makes a late read visible: if the send returned before the handler had copied the text,
      // `received` would hold X characters.
      memset(payload, 'X', sizeof payload);
    }
    // Posted only once the send has returned, so `done` cannot end the pump before WM_COPYDATA has
    // been answered.
    PostMessageW(hwnd, kDone, 0, 0);
  });
  // WM_COPYDATA is run by GetMessageW while it waits. Only kDone comes back to the loop to be
  // dispatched.
  PumpUntil(done);
  sender.join();
  // The handler adds 1000 to dwData, which is 7, so the sender gets 1007.
  EXPECT_EQ(sendResult, 1007);
  EXPECT_EQ(Win32Layer_MessageCountFor(hwnd, WM_COPYDATA), 1u);
  EXPECT_EQ(received, "hello from afar");
  EXPECT_EQ(handledOn, GetCurrentThreadId());
}

TEST(SendMessage, ThreadsSendingToEachOtherDoNotDeadlock) {
  // Each thread owns a window and sends to the other's window while the other
  // is itself waiting in a send: each wait must run the incoming send.
  TestWindow windowA, windowB;
  // Each flag belongs to the window of the same letter. That window's procedure sets it when the
  // other thread posts kDone.
  std::atomic<bool> doneA{false}, doneB{false};
  // Builds a handler that answers WM_USER with a fixed value. Both captures are copies, since the
  // handler outlives this call. For kDone it sets the flag and still returns false, which leaves
  // the result to DefWindowProcW.
  auto answer = [](LRESULT value, std::atomic<bool>* done) {
    return [value, done](HWND, UINT message, WPARAM, LPARAM, LRESULT* result) {
      if (message == kDone) *done = true;
      if (message != WM_USER) return false;
      *result = value;
      return true;
    };
  };
  windowA.handler = answer(1, &doneA);
  windowB.handler = answer(2, &doneB);
  // Each window has to be made on the thread that will own it, so the handles cross over through
  // promises. The futures are shared ones because std::thread copies or moves its arguments and
  // `run` takes them by value.
  std::promise<HWND> madeA, madeB;
  std::shared_future<HWND> handleA = madeA.get_future().share();
  std::shared_future<HWND> handleB = madeB.get_future().share();
  std::mutex m;
  std::condition_variable cv;
  int ready = 0;
  // A barrier for two threads: the first waits, the second raises `ready` to 2 and wakes it. It
  // makes the two send loops start together, so that they really overlap. The predicate also
  // covers spurious wakeups and the second thread, which passes without waiting.
  auto meet = [&] {
    std::unique_lock<std::mutex> lock(m);
    if (++ready == 2) cv.notify_all();
    cv.wait(lock, [&] { return ready >= 2; });
  };
  LRESULT resultA = 0, resultB = 0;
  auto run = [&](TestWindow* own, std::promise<HWND>* made, std::shared_future<HWND> other,
                 std::atomic<bool>* ownDone, LRESULT* sum) {
    made->set_value(CreateTestWindow(own));
    const HWND target = other.get();
    meet();
    // Both threads are in SendMessageW for much of this loop. If a waiting send did not run
    // incoming ones, each thread would wait for the other forever.
    for (int i = 0; i < 200; ++i) *sum += SendMessageW(target, WM_USER, 0, 0);
    // Tell the other we are through, and keep taking its sends until it is.
    PostMessageW(target, kDone, 0, 0);
    // A thread that left after its own 200 sends would take its window along, and the other's
    // remaining sends would fail and add 0. The other's kDone comes after its last send, so
    // leaving then loses nothing.
    PumpUntil(*ownDone);
  };
  const int windowsBefore = Win32Layer_LiveWindowCount();
  std::thread a(run, &windowA, &madeA, handleB, &doneA, &resultA);
  std::thread b(run, &windowB, &madeB, handleA, &doneB, &resultB);
  a.join();
  b.join();
  // A's thread sends to B's window, which answers 2, so 200 sends add up to 400. In the other
  // direction the answer is 1 and the sum 200.
  EXPECT_EQ(resultA, 400);  // answers of B's window
  EXPECT_EQ(resultB, 200);
  EXPECT_EQ(Win32Layer_LiveWindowCount(), windowsBefore);  // both threads took theirs along
}

TEST(SendMessage, ProcedureCanSendBackToTheWaitingSender) {
  // The sender's window gets a send from inside the call it is waiting for.
  TestWindow senderWindow, ownerWindow;
  senderWindow.handler = [](HWND, UINT message, WPARAM wParam, LPARAM, LRESULT* result) {
    if (message != WM_USER) return false;
    *result = static_cast<LRESULT>(wParam) + 1;
    return true;
  };
  ASSERT_NE(CreateTestWindow(&senderWindow), nullptr);
  const HWND back = senderWindow.hwnd;
  std::atomic<bool> done{false};
  // Runs on the owner thread while the test thread waits in the outer send. The nested send
  // therefore goes back to a thread that is blocked, and its result becomes the outer one.
  ownerWindow.handler = [&](HWND, UINT message, WPARAM wParam, LPARAM, LRESULT* result) {
    if (message == kDone) done = true;
    if (message != WM_USER) return false;
    *result = SendMessageW(back, WM_USER, wParam * 10, 0);
    return true;
  };
  std::promise<HWND> made;
  std::thread owner([&] {
    made.set_value(CreateTestWindow(&ownerWindow));
    PumpUntil(done);
  });
  // Blocks until the owner thread has made its window, so the send below has a target.
  const HWND target = made.get_future().get();
  // The 4 becomes 40 in the owner's procedure, the sender's window adds 1, and 41 travels back
  // through both sends.
  EXPECT_EQ(SendMessageW(target, WM_USER, 4, 0), 41);
  EXPECT_EQ(senderWindow.Records().back().threadId, GetCurrentThreadId());
  PostMessageW(target, kDone, 0, 0);
  owner.join();
}

TEST(SendMessage, PendingSendFailsWhenTheWindowIsDestroyed) {
  TestWindow window;
  ASSERT_NE(CreateTestWindow(&window), nullptr);
  HWND hwnd = window.hwnd;
  std::promise<std::pair<LRESULT, DWORD>> outcome;
  // The last error is kept per thread, so the sender reads its own right after the send and hands
  // it over together with the result.
  std::thread sender([&] {
    SetLastError(0);
    const LRESULT result = SendMessageW(hwnd, WM_USER, 0, 0);
    outcome.set_value({result, GetLastError()});
  });
  // Without this wait the window could be gone before the send starts, and the test would only
  // show a send to a dead handle. Polling takes no messages, so the send stays undelivered.
  WaitForPendingSends(hwnd, 1);
  EXPECT_TRUE(DestroyWindow(hwnd));
  const auto got = outcome.get_future().get();
  sender.join();
  EXPECT_EQ(got.first, 0);
  EXPECT_EQ(got.second, static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
  EXPECT_EQ(window.Count(WM_USER), 0);
  // Nothing of it is left to deliver.
  MSG msg;
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(window.Count(WM_USER), 0);
}

TEST(SendMessage, ThreadEndDestroysItsWindowsAndFailsTheirSends) {
  TestWindow window;
  // Would answer 5, so the 0 expected below can only come from a failed send.
  window.handler = [](HWND, UINT message, WPARAM, LPARAM, LRESULT* result) {
    if (message != WM_USER) return false;
    *result = 5;
    return true;
  };
  const int windowsBefore = Win32Layer_LiveWindowCount();
  std::promise<HWND> made;
  // Holds the owner thread, and with it the window, until the send is known to be pending.
  std::promise<void> release;
  std::thread owner([&] {
    made.set_value(CreateTestWindow(&window));
    release.get_future().wait();  // ends without ever taking a message
  });
  const HWND hwnd = made.get_future().get();
  ASSERT_NE(hwnd, nullptr);
  std::promise<LRESULT> outcome;
  std::thread sender([&] { outcome.set_value(SendMessageW(hwnd, WM_USER, 0, 0)); });
  WaitForPendingSends(hwnd, 1);
  release.set_value();
  owner.join();
  EXPECT_EQ(outcome.get_future().get(), 0);
  sender.join();
  EXPECT_FALSE(IsWindow(hwnd));
  EXPECT_EQ(Win32Layer_LiveWindowCount(), windowsBefore);
  EXPECT_EQ(window.Count(WM_USER), 0);
  EXPECT_EQ(window.Count(WM_DESTROY), 1);
  EXPECT_EQ(window.Count(WM_NCDESTROY), 1);
  // The teardown ran on the ending thread, as the window's own.
  const DWORD ownerThread = window.Records().front().threadId;
  // The first record was made during creation, on the owner thread, so its thread id serves as the
  // reference for all later ones.
  for (const auto& record : window.Records()) EXPECT_EQ(record.threadId, ownerThread);
  SetLastError(0);
  EXPECT_EQ(SendMessageW(hwnd, WM_USER, 0, 0), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
}

TEST(SendMessageTimeout, TimedOutSendIsWithdrawn) {
  TestWindow window;
  ASSERT_NE(CreateTestWindow(&window), nullptr);
  HWND hwnd = window.hwnd;
  // The starting values differ from what a timeout gives, so the 0 is known to be written and
  // `result` to be left alone.
  LRESULT returned = 1;
  DWORD error = 0;
  DWORD_PTR result = 0xABCD;
  // Joining at once blocks the window's owner, which therefore takes no messages, and the send has
  // to run into its 20 ms limit.
  std::thread([&] {
    SetLastError(0);
    returned = SendMessageTimeoutW(hwnd, WM_USER, 0, 0, SMTO_NORMAL, 20, &result);
    error = GetLastError();
  }).join();
  EXPECT_EQ(returned, 0);
  EXPECT_EQ(error, static_cast<DWORD>(ERROR_TIMEOUT));
  EXPECT_EQ(result, 0xABCDu);  // left untouched
  // A send that was only abandoned, not withdrawn, would still count here, and the peek below
  // would deliver it.
  EXPECT_EQ(Win32Layer_PendingSendCount(hwnd), 0);
  MSG msg;
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  EXPECT_EQ(window.Count(WM_USER), 0);
}

TEST(SendMessageTimeout, DeliveredSendGivesTheResult) {
  TestWindow window;
  window.handler = [](HWND, UINT message, WPARAM, LPARAM, LRESULT* result) {
    if (message != WM_USER) return false;
    *result = 77;
    return true;
  };
  ASSERT_NE(CreateTestWindow(&window), nullptr);
  HWND hwnd = window.hwnd;
  std::promise<std::pair<LRESULT, DWORD_PTR>> outcome;
  std::thread sender([&] {
    DWORD_PTR result = 0;
    // The limit of a minute is there only to keep time from ending the send. It should end by
    // delivery.
    const LRESULT ok = SendMessageTimeoutW(hwnd, WM_USER, 0, 0, SMTO_NORMAL, 60000, &result);
    outcome.set_value({ok, result});
  });
  // The owner peeks only once, so the send must already be waiting by then.
  WaitForPendingSends(hwnd, 1);
  MSG msg;
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));  // delivers, returns no posted
  const auto got = outcome.get_future().get();
  sender.join();
  // The return value only says that the send was delivered. The procedure's answer, 77, comes
  // through the pointer.
  EXPECT_EQ(got.first, 1);
  EXPECT_EQ(got.second, 77u);
  // The same thread's send is direct, whatever the timeout.
  DWORD_PTR direct = 0;
  EXPECT_EQ(SendMessageTimeoutW(hwnd, WM_USER, 0, 0, SMTO_NORMAL, 0, &direct), 1);
  EXPECT_EQ(direct, 77u);
}

TEST(MessageQueue, SentMessagesComeBeforePostedOnes) {
  TestWindow window;
  ASSERT_NE(CreateTestWindow(&window), nullptr);
  HWND hwnd = window.hwnd;
  // Posted before the send is even started, so plain order of arrival would bring this one first.
  ASSERT_TRUE(PostMessageW(hwnd, WM_USER + 1, 10, 20));
  std::thread sender([&] { SendMessageW(hwnd, WM_USER + 2, 0, 0); });
  WaitForPendingSends(hwnd, 1);
  MSG msg{};
  ASSERT_TRUE(PeekMessageW(&msg, nullptr, 0, 0, PM_NOREMOVE));
  EXPECT_EQ(window.Count(WM_USER + 2), 1);  // ran inside the peek
  EXPECT_EQ(window.Count(WM_USER + 1), 0);  // posted: only returned, not dispatched
  EXPECT_EQ(msg.hwnd, hwnd);
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_USER + 1));
  // The join can finish because the peek has answered the send. Before the peek it would have
  // blocked both threads.
  sender.join();
  ASSERT_EQ(GetMessageW(&msg, nullptr, 0, 0), TRUE);  // still queued after PM_NOREMOVE
  EXPECT_EQ(msg.wParam, 10u);
  EXPECT_EQ(msg.lParam, 20);
  DispatchMessageW(&msg);
  EXPECT_EQ(window.Count(WM_USER + 1), 1);
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
}

TEST(MessageQueue, FiltersThreadMessagesAndQuit) {
  TestWindow window;
  ASSERT_NE(CreateTestWindow(&window), nullptr);
  ASSERT_TRUE(PostMessageW(window.hwnd, WM_USER + 1, 0, 0));
  ASSERT_TRUE(PostMessageW(nullptr, WM_USER + 2, 0, 0));  // a thread message
  // Asked for while two posted messages are still queued, both of which have to come out ahead of
  // it.
  PostQuitMessage(3);
  MSG msg{};
  // Only messages in range, and only the thread's own with (HWND)-1.
  ASSERT_TRUE(PeekMessageW(&msg, reinterpret_cast<HWND>(-1), 0, 0, PM_REMOVE));
  EXPECT_EQ(msg.hwnd, nullptr);
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_USER + 2));
  // WM_USER + 1 is still queued and the quit is still pending. Neither may come through a range
  // that does not hold it.
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, WM_USER + 5, WM_USER + 9, PM_REMOVE));
  ASSERT_EQ(GetMessageW(&msg, window.hwnd, 0, 0), TRUE);
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_USER + 1));
  // WM_QUIT comes last, ends GetMessageW and carries the exit code.
  EXPECT_EQ(GetMessageW(&msg, nullptr, 0, 0), FALSE);
  EXPECT_EQ(msg.message, static_cast<UINT>(WM_QUIT));
  EXPECT_EQ(msg.wParam, 3u);
  // The quit is reported once and is then used up.
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
  // A filter that names no window is an error.
  EXPECT_EQ(GetMessageW(&msg, reinterpret_cast<HWND>(0x1234), 0, 0), -1);
  EXPECT_FALSE(PostMessageW(reinterpret_cast<HWND>(0x1234), WM_USER, 0, 0));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
}

TEST(MessageQueue, DestroyedWindowTakesItsPostedMessagesAlong) {
  TestWindow window;
  ASSERT_NE(CreateTestWindow(&window), nullptr);
  ASSERT_TRUE(PostMessageW(window.hwnd, WM_USER, 0, 0));
  ASSERT_TRUE(DestroyWindow(window.hwnd));
  // The peek has no window filter, so a leftover message of the destroyed window would show up
  // here.
  MSG msg;
  EXPECT_FALSE(PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE));
}

TEST(MessageQueue, DispatchOnlyOnTheOwnerThread) {
  TestWindow window;
  ASSERT_NE(CreateTestWindow(&window), nullptr);
  // Filled in by hand, so the test depends on DispatchMessageW alone and not on any queue.
  MSG msg{window.hwnd, WM_USER, 0, 0, 0, {0, 0}};
  LRESULT result = 1;
  // `result` starts at 1, so the 0 has to come from the refused dispatch.
  std::thread([&] { result = DispatchMessageW(&msg); }).join();
  EXPECT_EQ(result, 0);
  EXPECT_EQ(window.Count(WM_USER), 0);
  // The very same MSG works here, which leaves the calling thread as the only difference.
  DispatchMessageW(&msg);
  EXPECT_EQ(window.Count(WM_USER), 1);
}

}  // namespace
