// Classes, window creation and destruction, handles and their ids, and the
// system handles a window class is filled with.
#include <windows.h>
#include <win32_layer.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "test_window.h"

namespace {

// For tests that need a window but do not look at its messages.
LRESULT CALLBACK PlainProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
  return DefWindowProcW(hwnd, message, wParam, lParam);
}

// Sets only the procedure and the name and leaves the rest zero. The name is not copied here, so
// it must last until the class is registered.
WNDCLASSW PlainClass(LPCWSTR name) {
  WNDCLASSW cls{};
  cls.lpfnWndProc = PlainProc;
  cls.lpszClassName = name;
  return cls;
}

HWND CreatePlain(LPCWSTR className) {
  return CreateWindowExW(0, className, className, 0, 0, 0, 0, 0, nullptr, nullptr, nullptr,
                         nullptr);
}

TEST(SystemHandles, ExecutableIconCursorAndStockObjects) {
  EXPECT_NE(GetModuleHandleW(nullptr), nullptr);
  // Switched back right away, since the checks below and the test window class ask for the
  // executable's handle too.
  Win32Layer_SetNoExecutableModule(TRUE);
  EXPECT_EQ(GetModuleHandleW(nullptr), nullptr);
  Win32Layer_SetNoExecutableModule(FALSE);
  EXPECT_NE(GetModuleHandleW(nullptr), nullptr);
  EXPECT_EQ(GetModuleHandleW(TEXT("other.dll")), nullptr);

  EXPECT_NE(LoadIconW(nullptr, IDI_APPLICATION), nullptr);
  EXPECT_NE(LoadCursorW(nullptr, IDC_CROSS), nullptr);
  EXPECT_NE(LoadCursorW(nullptr, IDC_CROSS), LoadCursorW(nullptr, IDC_ARROW));
  // The predefined icons belong to no module, so asking for one with the executable's handle finds
  // nothing.
  EXPECT_EQ(LoadIconW(GetModuleHandleW(nullptr), IDI_APPLICATION), nullptr);
  EXPECT_NE(GetStockObject(BLACK_BRUSH), nullptr);
  EXPECT_NE(GetStockObject(WHITE_BRUSH), GetStockObject(BLACK_BRUSH));
  // Indexes below and above the stock objects give null.
  EXPECT_EQ(GetStockObject(-1), nullptr);
  EXPECT_EQ(GetStockObject(99), nullptr);
}

TEST(WindowClass, SecondRegistrationFailsAndClassesWithWindowsStay) {
  WNDCLASSW cls = PlainClass(TEXT("Twice"));
  const ATOM atom = RegisterClassW(&cls);
  EXPECT_NE(atom, 0);
  SetLastError(0);
  EXPECT_EQ(RegisterClassW(&cls), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_ALREADY_EXISTS));
  WNDCLASSW otherCase = PlainClass(TEXT("TWICE"));
  EXPECT_EQ(RegisterClassW(&otherCase), 0);  // names are compared without case

  // A live window keeps its class registered, so the unregistration below must fail until the
  // window is destroyed.
  HWND window = CreatePlain(TEXT("Twice"));
  ASSERT_NE(window, nullptr);
  SetLastError(0);
  EXPECT_FALSE(UnregisterClassW(TEXT("Twice"), nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_HAS_WINDOWS));
  EXPECT_TRUE(DestroyWindow(window));
  // Unregistering ignores case as well. The next call, with the original spelling, finds the class
  // already gone.
  EXPECT_TRUE(UnregisterClassW(TEXT("twice"), nullptr));
  EXPECT_FALSE(UnregisterClassW(TEXT("Twice"), nullptr));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_DOES_NOT_EXIST));
  const ATOM again = RegisterClassW(&cls);
  EXPECT_NE(again, 0);
  // The name gets a new atom, so the old atom does not come to mean the new class.
  EXPECT_NE(again, atom);
  // A window can be made by the atom too.
  EXPECT_NE(CreatePlain(MAKEINTATOM(again)), nullptr);
}

TEST(WindowClass, RejectsIncompleteClasses) {
  WNDCLASSW noName = PlainClass(nullptr);
  WNDCLASSW emptyName = PlainClass(TEXT(""));
  WNDCLASSW noProc = PlainClass(TEXT("NoProc"));
  noProc.lpfnWndProc = nullptr;
  // No class at all, no name, an empty name and no procedure: each one alone is enough for a
  // refusal.
  const WNDCLASSW* classes[] = {nullptr, &noName, &emptyName, &noProc};
  for (const WNDCLASSW* cls : classes) {
    SetLastError(0);
    EXPECT_EQ(RegisterClassW(cls), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  }
}

TEST(WindowClass, ClassNameOfAWindowIsCutToTheBuffer) {
  WNDCLASSW cls = PlainClass(TEXT("NamedClass"));
  ASSERT_NE(RegisterClassW(&cls), 0);
  // Made with a lower-case name, so the checks can tell the registered spelling from the one used
  // here.
  HWND window = CreatePlain(TEXT("namedclass"));
  ASSERT_NE(window, nullptr);
  // The size includes the terminator and the returned length does not. Size 11 just holds the 10
  // characters, size 10 cuts the name to 9, and size 1 leaves room for the terminator only.
  struct {
    int size;
    int length;
    std::u16string name;
  } cases[] = {{64, 10, u"NamedClass"}, {11, 10, u"NamedClass"}, {10, 9, u"NamedClas"}, {1, 0, u""}};
  for (const auto& c : cases) {
    WCHAR buffer[64];
    // With the buffer filled, a missing terminator would show up as extra characters in the
    // comparison.
    std::fill(std::begin(buffer), std::end(buffer), u'#');
    EXPECT_EQ(GetClassNameW(window, buffer, c.size), c.length) << c.size;
    EXPECT_EQ(std::u16string(buffer), c.name) << "registered spelling, terminated";
  }
  WCHAR buffer[8];
  SetLastError(0);
  // With size 0 there is no room even for a terminator, and the length is 0.
  EXPECT_EQ(GetClassNameW(window, buffer, 0), 0);
  EXPECT_EQ(GetClassNameW(reinterpret_cast<HWND>(0x1234), buffer, 8), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));

  DWORD process = 0;
  EXPECT_EQ(GetWindowThreadProcessId(window, &process), GetCurrentThreadId());
  EXPECT_EQ(process, GetCurrentProcessId());
  EXPECT_TRUE(DestroyWindow(window));
}

// State of one enumeration, handed to the callback through its LPARAM. A `stopAfter` of 0 never
// stops it, because `seen` already holds at least one window when the two are compared.
struct Enumerated {
  std::vector<HWND> seen;
  HWND destroyOnFirst = nullptr;
  size_t stopAfter = 0;
};

BOOL CALLBACK Enumerate(HWND window, LPARAM context) {
  Enumerated& state = *reinterpret_cast<Enumerated*>(context);
  state.seen.push_back(window);
  // Cleared after use, so the window is destroyed in the first call only.
  if (state.destroyOnFirst) {
    DestroyWindow(state.destroyOnFirst);
    state.destroyOnFirst = nullptr;
  }
  // With `stopAfter` at 1 the first call compares 1 with 1 and returns FALSE, which ends the
  // enumeration.
  return state.seen.size() != state.stopAfter;
}

TEST(EnumWindows, ListsTheWindowsInCreationOrder) {
  WNDCLASSW cls = PlainClass(TEXT("Listed"));
  ASSERT_NE(RegisterClassW(&cls), 0);
  std::vector<HWND> made;
  for (int i = 0; i < 3; ++i) made.push_back(CreatePlain(TEXT("Listed")));
  // This window goes with its thread, so made[3] is a dead handle by the time of the enumeration.
  // The join also keeps the two threads from using `made` at once.
  std::thread([&made] { made.push_back(CreatePlain(TEXT("Listed"))); }).join();
  HWND other = nullptr;
  // Enumerates from a second thread, which must see the test thread's windows as well as its own.
  std::thread([&] {
    other = CreatePlain(TEXT("Listed"));
    Enumerated all;
    EXPECT_TRUE(EnumWindows(Enumerate, reinterpret_cast<LPARAM>(&all)));
    // Made before, by other threads too; the window of an ended thread is gone.
    std::vector<HWND> ours;
    // Windows left over from other tests may be listed too, so only the ones made here are kept,
    // in the order they were seen.
    for (HWND window : all.seen)
      if (std::find(made.begin(), made.end(), window) != made.end() || window == other)
        ours.push_back(window);
    EXPECT_EQ(ours, (std::vector<HWND>{made[0], made[1], made[2], other}));
  }).join();

  // One destroyed before its turn is skipped; FALSE from the callback stops.
  Enumerated skipping;
  // The first callback comes before the turn of made[1], which is second among these windows. It
  // runs on the test thread, which owns that window and so may destroy it.
  skipping.destroyOnFirst = made[1];
  EXPECT_TRUE(EnumWindows(Enumerate, reinterpret_cast<LPARAM>(&skipping)));
  EXPECT_EQ(std::count(skipping.seen.begin(), skipping.seen.end(), made[1]), 0);
  EXPECT_EQ(std::count(skipping.seen.begin(), skipping.seen.end(), made[2]), 1);
  Enumerated stopping;
  stopping.stopAfter = 1;
  // Stopping early makes EnumWindows itself return FALSE.
  EXPECT_FALSE(EnumWindows(Enumerate, reinterpret_cast<LPARAM>(&stopping)));
  EXPECT_EQ(stopping.seen.size(), 1u);
  EXPECT_FALSE(EnumWindows(nullptr, 0));
  // made[1] was destroyed by the callback, and made[3] went with its thread.
  DestroyWindow(made[0]);
  DestroyWindow(made[2]);
}

TEST(CreateWindow, UnknownClassAndInjectedFailure) {
  SetLastError(0);
  EXPECT_EQ(CreatePlain(TEXT("NoSuchClass")), nullptr);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_DOES_NOT_EXIST));

  TestWindow first, second;
  const int before = Win32Layer_LiveWindowCount();
  // Makes one creation fail. The second attempt below must work again without a reset.
  Win32Layer_FailWindowCreation(1);
  EXPECT_EQ(CreateTestWindow(&first), nullptr);
  EXPECT_TRUE(first.Messages().empty());  // the procedure never heard of it
  EXPECT_NE(CreateTestWindow(&second), nullptr);
  EXPECT_EQ(Win32Layer_LiveWindowCount(), before + 1);
}

TEST(CreateWindow, MessagesOfALifetime) {
  TestWindow window;
  const int before = Win32Layer_LiveWindowCount();
  bool aliveDuringDestroy = false;
  // Only observes: returning false leaves the answers to DefWindowProcW, so creation goes ahead.
  window.handler = [&](HWND hwnd, UINT message, WPARAM, LPARAM lParam, LRESULT*) {
    if (message == WM_CREATE) {
      auto* create = reinterpret_cast<CREATESTRUCTW*>(lParam);
      EXPECT_EQ(create->lpCreateParams, &window);
      // The procedure is given the position as the caller passed it, not one worked out from it.
      EXPECT_EQ(create->x, CW_USEDEFAULT);
    }
    // The handle still names a window while WM_DESTROY is handled. It becomes invalid by the time
    // DestroyWindow returns.
    if (message == WM_DESTROY) aliveDuringDestroy = IsWindow(hwnd) != FALSE;
    return false;
  };
  HWND hwnd = CreateTestWindow(&window);
  ASSERT_NE(hwnd, nullptr);
  EXPECT_TRUE(IsWindow(hwnd));
  EXPECT_EQ(GetWindowThreadProcessId(hwnd, nullptr), GetCurrentThreadId());
  EXPECT_TRUE(DestroyWindow(hwnd));
  EXPECT_FALSE(IsWindow(hwnd));
  EXPECT_TRUE(aliveDuringDestroy);
  EXPECT_EQ(window.Messages(),
            (std::vector<UINT>{WM_NCCREATE, WM_CREATE, WM_DESTROY, WM_NCDESTROY}));
  SetLastError(0);
  EXPECT_FALSE(DestroyWindow(hwnd));
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
  EXPECT_EQ(Win32Layer_LiveWindowCount(), before);
}

TEST(CreateWindow, ProcedureCanRefuseCreation) {
  // The two messages refuse in different ways, WM_NCCREATE with 0 and WM_CREATE with -1. Refused
  // at the first, the window gets only WM_NCDESTROY. Refused at the second, it goes through the
  // full teardown, WM_DESTROY included.
  struct {
    UINT refused;
    LRESULT answer;
    std::vector<UINT> expected;
  } cases[] = {
      {WM_NCCREATE, 0, {WM_NCCREATE, WM_NCDESTROY}},
      {WM_CREATE, -1, {WM_NCCREATE, WM_CREATE, WM_DESTROY, WM_NCDESTROY}},
  };
  const int before = Win32Layer_LiveWindowCount();
  for (const auto& c : cases) {
    TestWindow window;
    // Captures the loop's case by reference, which works because the window is gone before the
    // next pass.
    window.handler = [&](HWND, UINT message, WPARAM, LPARAM, LRESULT* result) {
      if (message != c.refused) return false;
      *result = c.answer;
      return true;
    };
    EXPECT_EQ(CreateTestWindow(&window), nullptr);
    EXPECT_EQ(window.Messages(), c.expected);
    // A refused window must not stay behind in the count.
    EXPECT_EQ(Win32Layer_LiveWindowCount(), before);
  }
}

TEST(DefWindowProc, CloseDestroysAndOtherMessagesGiveZero) {
  TestWindow window;
  HWND hwnd = CreateTestWindow(&window);
  ASSERT_NE(hwnd, nullptr);
  EXPECT_EQ(SendMessageW(hwnd, WM_USER + 7, 1, 2), 0);
  // The default answer to WM_CLOSE destroys the window inside the send, so the handle is already
  // dead when the send returns.
  EXPECT_EQ(SendMessageW(hwnd, WM_CLOSE, 0, 0), 0);
  EXPECT_FALSE(IsWindow(hwnd));
  EXPECT_EQ(window.Count(WM_DESTROY), 1);
}

TEST(DestroyWindow, OnlyTheOwnerThreadMay) {
  TestWindow window;
  HWND hwnd = CreateTestWindow(&window);
  ASSERT_NE(hwnd, nullptr);
  // Starts as TRUE, so the FALSE checked below comes from the call.
  BOOL destroyed = TRUE;
  DWORD error = 0;
  std::thread([&] {
    destroyed = DestroyWindow(hwnd);
    // Read on the thread that made the call, since each thread has its own last error.
    error = GetLastError();
  }).join();
  EXPECT_FALSE(destroyed);
  EXPECT_EQ(error, static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_TRUE(IsWindow(hwnd));
  EXPECT_EQ(window.Count(WM_DESTROY), 0);
}

// Neither records the message nor calls the procedure it replaces, so the TestWindow log stops
// growing once it is installed.
LRESULT CALLBACK ReplacementProc(HWND, UINT message, WPARAM, LPARAM) {
  return message == WM_USER ? 99 : 0;
}

TEST(WindowLongPtr, ReplacingTheProcedureReturnsThePreviousOne) {
  TestWindow window;
  HWND hwnd = CreateTestWindow(&window);
  ASSERT_NE(hwnd, nullptr);
  const LONG_PTR original = GetWindowLongPtrW(hwnd, GWLP_WNDPROC);
  EXPECT_NE(original, 0);
  EXPECT_EQ(SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(ReplacementProc)),
            original);
  // The 99 shows that the replacement ran, and the unchanged log shows that TestProc did not.
  EXPECT_EQ(SendMessageW(hwnd, WM_USER, 0, 0), 99);
  EXPECT_EQ(window.Count(WM_USER), 0);
  EXPECT_EQ(GetWindowLongPtrW(hwnd, GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(ReplacementProc));
  SetLastError(0);
  EXPECT_EQ(SetWindowLongPtrW(hwnd, 12345, 1), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_INDEX));
  EXPECT_EQ(SetWindowLongPtrW(reinterpret_cast<HWND>(0x1234), GWLP_WNDPROC, 0), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
}

TEST(WindowHandles, IncreaseLookRealAndAreNeverReused) {
  WNDCLASSW cls = PlainClass(TEXT("Handles"));
  ASSERT_NE(RegisterClassW(&cls), 0);
  std::vector<uintptr_t> seen;
  const int before = Win32Layer_LiveWindowCount();
  for (int i = 0; i < 50; ++i) {
    HWND window = CreatePlain(TEXT("Handles"));
    ASSERT_NE(window, nullptr);
    const uintptr_t value = reinterpret_cast<uintptr_t>(window);
    // With bit 31 clear, the low 32 bits read as a signed id are not negative, so sign extension
    // adds no high bits.
    EXPECT_EQ(value & 0x80000000u, 0u);
    EXPECT_GE(value, 0x10000u);
    // Each handle is compared with the one before it even if that window was just destroyed, so a
    // freed number that came back would fail here.
    if (!seen.empty()) {
      EXPECT_GT(value, seen.back());
    }
    seen.push_back(value);
    // Windows 0, 2, 4 and so on up to 48 are destroyed, which leaves 25 of the 50 alive.
    if (i % 2 == 0) {
      EXPECT_TRUE(DestroyWindow(window));
    }
  }
  // A destroyed handle names nothing, and is not given out again.
  EXPECT_FALSE(IsWindow(reinterpret_cast<HWND>(seen[0])));
  EXPECT_EQ(Win32Layer_LiveWindowCount(), before + 25);
  // seen[0] belonged to a destroyed window and seen[1] names a live one. Creation must fail for
  // both rather than give out the number a second time.
  Win32Layer_SetNextWindowHandle(seen[0]);
  EXPECT_EQ(CreatePlain(TEXT("Handles")), nullptr);
  Win32Layer_SetNextWindowHandle(seen[1]);
  EXPECT_EQ(CreatePlain(TEXT("Handles")), nullptr);
}

// The id of a window is its handle's low 32 bits read as a signed integer.
HWND FromId(int32_t id) { return reinterpret_cast<HWND>(static_cast<intptr_t>(id)); }
// The step through uint32_t drops the high half, and the signed cast then reads bit 31 as the
// sign. FromId goes the other way and sign-extends: id 0x80001234 becomes 0xFFFFFFFF80001234, not
// the handle 0x0000000080001234 it came from.
int32_t IdOf(HWND window) {
  return static_cast<int32_t>(static_cast<uint32_t>(reinterpret_cast<uintptr_t>(window)));
}

TEST(WindowHandles, ChosenHandlesAndIdLookup) {
  // In the second and third cases the sign-extended id differs from the handle, so the lookup has
  // to match the low 32 bits. In the first and last it equals the handle.
  struct {
    uintptr_t handle;
    int32_t id;
  } cases[] = {
      {0x00000000000A0B0Cu, 0x000A0B0C},
      {0x0000000080001234u, static_cast<int32_t>(0x80001234u)},  // negative id
      {0x00000001000A0B0Eu, 0x000A0B0E},                         // differs only above bit 31
      {0xFFFFFFFF80005678u, static_cast<int32_t>(0x80005678u)},
  };
  for (const auto& c : cases) {
    TestWindow window;
    window.handler = [](HWND hwnd, UINT message, WPARAM, LPARAM, LRESULT* result) {
      if (message != WM_USER) return false;
      *result = static_cast<LRESULT>(reinterpret_cast<uintptr_t>(hwnd) & 0xFFFFFF);
      return true;
    };
    // Has to come before the creation it applies to. The rest of the pass relies on the chosen
    // number, hence the ASSERT below.
    Win32Layer_SetNextWindowHandle(c.handle);
    HWND hwnd = CreateTestWindow(&window);
    ASSERT_EQ(reinterpret_cast<uintptr_t>(hwnd), c.handle);
    EXPECT_EQ(IdOf(hwnd), c.id);
    EXPECT_EQ(Win32Layer_WindowFromId(c.id), hwnd);
    // The procedure sees the window's own handle, whichever form was used.
    EXPECT_EQ(SendMessageW(FromId(c.id), WM_USER, 0, 0),
              static_cast<LRESULT>(c.handle & 0xFFFFFF));
    EXPECT_TRUE(IsWindow(FromId(c.id)));
    EXPECT_TRUE(DestroyWindow(hwnd));
    // The id stops naming the window as soon as the window is destroyed.
    EXPECT_EQ(Win32Layer_WindowFromId(c.id), nullptr);
  }
  SetLastError(0);
  EXPECT_EQ(SendMessageW(FromId(0x0BADF00D), WM_USER, 0, 0), 0);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
  EXPECT_EQ(Win32Layer_WindowFromId(0), nullptr);
}

TEST(WindowHandles, ExactHandleWinsOverSameLowBits) {
  // Both handles have the low 32 bits 0x000C0000 and so share one id. The higher one is made
  // first, which matters for the last send.
  TestWindow low, high;
  Win32Layer_SetNextWindowHandle(0x00000002000C0000u);
  ASSERT_NE(CreateTestWindow(&high), nullptr);
  Win32Layer_SetNextWindowHandle(0x00000000000C0000u);
  ASSERT_NE(CreateTestWindow(&low), nullptr);
  SendMessageW(high.hwnd, WM_USER, 1, 0);
  // A lookup by low bits alone would send this to `high`, the earlier window. The full match has
  // to be tried first.
  SendMessageW(low.hwnd, WM_USER, 2, 0);
  EXPECT_EQ(high.Count(WM_USER), 1);
  EXPECT_EQ(low.Count(WM_USER), 1);
  // An id whose sign-extended form names neither exactly goes to the earliest.
  SendMessageW(reinterpret_cast<HWND>(0x00000005000C0000u), WM_USER, 3, 0);
  // 0x5000C0000 equals neither handle but shares its low 32 bits with both. It goes to `high`,
  // made first, whose count rises from 1 to 2.
  EXPECT_EQ(high.Count(WM_USER), 2);
}

}  // namespace
