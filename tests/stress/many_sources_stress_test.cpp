// Many sources under load, with a bounded amount of work: 64 sources in one
// host; 4 engine threads each send 10,000 messages (texts of every size,
// settings, colours, log lines, encoding switches) to their sources'
// windows while the owner thread pumps messages and keeps creating,
// starting, stopping and destroying sources, and a render thread prepares
// and renders frames. Meant for the ThreadSanitizer build, where any race
// between the window procedure, the frames and the source calls is a
// report; every build checks the outcome.
#include <gdiplus.h>
#include <gtest/gtest.h>
#include <host_compositor.h>
#include <obs_host.h>
#include <win32_layer.h>

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "engine_probe.h"
#include "loaded_plugin.h"
#include "plugin_helpers.h"

#include "config/settings_schema.h"
#include "endpoints/instance_registry.h"
#include "endpoints/message_window.h"
#include "shell/module_state.h"
#include "shell/plugin_entry.h"
#include "source/danmu_source.h"

namespace {

using test_support::EntryText;
using test_support::SendCopyData;
using test_support::SendWide;
using test_support::WindowOf;

constexpr int kSources = 64;
constexpr int kEngineThreads = 4;
constexpr int kMessagesPerThread = 10000;

// One slot of the scene: the source in it may be replaced by the owner
// thread at any time; the lock keeps the render thread off a source while
// it is made, started, stopped or destroyed, as a host's scene lock does.
struct Slot {
  std::mutex lock;
  XElement* data = nullptr;
  MiravoQuendoImage* source = nullptr;
  std::atomic<HWND> window{nullptr};
};

class ManySourcesStressTest : public ::testing::Test {
 protected:
  void SetUp() override {
    obs_host::SetLogToStderr(false);
    obs_host::SetRecording(false);
    obs_host::SetCanvasSize(640, 360);
    ASSERT_TRUE(plugin_.GdiplusStarted());
    ASSERT_TRUE(plugin_.Load());
  }

  void TearDown() override {
    for (Slot& slot : slots_) Destroy(slot);
    plugin_.Unload();
  }

  // Owner thread only.
  void Create(Slot& slot) {
    std::lock_guard<std::mutex> hold(slot.lock);
    slot.data = config_.GetRootElement()->CreateElement(TEXT("source"));
    slot.source = static_cast<MiravoQuendoImage*>(CreateDanmuSource(slot.data));
    ASSERT_NE(slot.source, nullptr);
    slot.source->SceneBegin();
    slot.window = WindowOf(slot.data);
  }

  void Destroy(Slot& slot) {
    std::lock_guard<std::mutex> hold(slot.lock);
    if (!slot.source) return;
    slot.source->SceneEnd();
    delete slot.source;
    slot.source = nullptr;
    config_.GetRootElement()->RemoveElement(slot.data);
    slot.data = nullptr;
  }

  void Restart(Slot& slot) {
    std::lock_guard<std::mutex> hold(slot.lock);
    if (!slot.source) return;
    slot.source->SceneEnd();
    slot.source->SceneBegin();
    slot.window = WindowOf(slot.data);
  }

  XConfig config_;
  test_support::LoadedPlugin plugin_;
  std::array<Slot, kSources> slots_;
};

// What one engine thread sends to its windows: a mix of every kind of
// message the engine has, with texts from empty to long.
void EngineThread(int index, std::array<Slot, kSources>& slots, std::atomic<int>& sent) {
  std::mt19937 random(1234 + index);
  const char16_t* const kIntNames[] = {u"fontSize", u"bold", u"outline", u"textOpacity"};
  const char16_t* const kColorNames[] = {u"color", u"outlineColor", u"backgroundColor"};
  for (int n = 0; n < kMessagesPerThread; ++n) {
    Slot& slot = slots[(index + kEngineThreads * (random() % (kSources / kEngineThreads))) %
                       kSources];
    HWND window = slot.window.load();
    switch (random() % 16) {
      case 0:
        SendMessageW(window, MessageUseAnsi, 0, 0);
        break;
      case 1:
        SendMessageW(window, MessageUseUtf16, 0, 0);
        break;
      case 2:
        SendWide(window, CopyDataLog, u"stress: log line " + std::u16string(1, u'0' + index));
        break;
      case 3:
        SendWide(window, CopyDataSetInt,
                 std::u16string(kIntNames[random() % 4]) + u"|" +
                     (random() % 2 ? u"24" : u"1"));
        break;
      case 4:
        SendWide(window, CopyDataSetColor,
                 std::u16string(kColorNames[random() % 3]) + u"|" + u"16744448");
        break;
      case 5:
        SendWide(window, CopyDataRandomForeColor, u"65280");
        break;
      case 6:
        SendWide(window, CopyDataSetString, u"font|Arial");
        break;
      case 7: {
        // Eight-bit text, as sent in ANSI mode, whatever the mode is now.
        std::string bytes(random() % 64, 'a');
        SendCopyData(window, CopyDataText, bytes.c_str(), static_cast<DWORD>(bytes.size() + 1));
        break;
      }
      default: {
        // Every size: mostly short, now and then thousands of characters.
        size_t length = random() % 200 == 0 ? 2000 + random() % 4000 : random() % 48;
        std::u16string text(length, u'弹');
        for (size_t i = 0; i < length; i += 7) text[i] = u'a' + (i % 26);
        SendWide(window, CopyDataText, text);
        break;
      }
    }
    ++sent;
  }
}

TEST_F(ManySourcesStressTest, EngineThreadsFramesAndSourceChurnTogether) {
  for (Slot& slot : slots_) Create(slot);
  const uint64_t deliveredBefore = Win32Layer_DeliveredMessageCount();

  std::atomic<int> sent{0};
  std::atomic<bool> enginesDone{false};
  std::atomic<bool> stopRendering{false};
  std::atomic<int> frames{0};

  std::thread render([&] {
    while (!stopRendering) {
      for (Slot& slot : slots_) {
        std::lock_guard<std::mutex> hold(slot.lock);
        if (!slot.source) continue;
        slot.source->PrepareFrame();
        slot.source->Render(Vect2(0.0f, 0.0f), Vect2(64.0f, 36.0f));
      }
      ++frames;
    }
  });

  std::vector<std::thread> engines;
  for (int i = 0; i < kEngineThreads; ++i)
    engines.emplace_back(EngineThread, i, std::ref(slots_), std::ref(sent));
  std::thread joiner([&] {
    for (std::thread& engine : engines) engine.join();
    enginesDone = true;
  });

  // The owner thread: take the messages sent to its windows, and now and
  // then stop and start a source, or destroy one and make a new one.
  std::mt19937 random(99);
  int churns = 0;
  while (!enginesDone) {
    MSG msg;
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    if (sent.load() / 400 > churns) {
      ++churns;
      Slot& slot = slots_[random() % kSources];
      if (random() % 2) {
        Restart(slot);
      } else {
        Destroy(slot);
        Create(slot);
      }
    }
    std::this_thread::yield();
  }
  joiner.join();
  stopRendering = true;
  render.join();

  EXPECT_EQ(sent.load(), kEngineThreads * kMessagesPerThread);
  // Every message reached a window procedure (none was to a window that is
  // gone: destroyed sources keep their windows).
  EXPECT_GE(Win32Layer_DeliveredMessageCount() - deliveredBefore,
            static_cast<uint64_t>(kEngineThreads * kMessagesPerThread));
  EXPECT_GT(churns, 50);
  EXPECT_GT(frames.load(), 0);

  // The encoding is one flag for the whole process: switch it back once per
  // source, then each source gets its final text.
  for (int i = 0; i < kSources; ++i) {
    HWND window = slots_[i].window.load();
    ASSERT_TRUE(IsWindow(window)) << "slot " << i;
    EXPECT_EQ(SendMessageW(window, MessageUseUtf16, 0, 0), 0);
    EXPECT_EQ(SendWide(window, CopyDataText, u"final " + std::u16string(1, u'A' + i % 26) +
                                                 std::u16string(1, u'0' + i / 26)),
              0);
  }
  for (int i = 0; i < kSources; ++i) {
    std::u16string expected =
        u"final " + std::u16string(1, u'A' + i % 26) + std::u16string(1, u'0' + i / 26);
    EXPECT_EQ(EntryText(slots_[i].data), expected) << "slot " << i;
    slots_[i].source->PrepareFrame();
    slots_[i].source->Render(Vect2(0.0f, 0.0f), Vect2(64.0f, 36.0f));
  }
}

}  // namespace
