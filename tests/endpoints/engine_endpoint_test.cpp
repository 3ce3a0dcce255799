// Endpoints as the engine sees them: the announcement of each window, ids
// from chosen handles, an engine that answers by window message from the
// thread that called it or from one of its own, and unload.
#include <gmock/gmock.h>
#include <temp_install_tree.h>
#include <engine_probe.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>

#include "endpoint_fixture.h"
#include "shell/command_channel.h"
#include "shell/plugin_entry.h"

namespace endpoint_test {
namespace {

using ::testing::ElementsAre;

std::string Utf8(const String& text) { return obs_host::ToUtf8(Text(text)); }

// The number after the keyword of a command such as "start:-42", when the
// command begins with that keyword.
bool IdAfter(const std::u16string& command, const std::u16string& keyword, int& id) {
  if (command.rfind(keyword, 0) != 0) return false;
  id = std::stoi(obs_host::ToUtf8(command.substr(keyword.size())));
  return true;
}

class EngineEndpointTest : public EndpointTest {
 protected:
  void SetUp() override {
    EndpointTest::SetUp();
    tree_ = std::make_unique<test_support::TempInstallTree>();
    engine_probe::SetHandler({});
    ASSERT_TRUE(LoadPlugin());
    engine_probe::Clear();
  }
  void TearDown() override {
    UnloadPlugin();
    engine_probe::SetHandler({});
    EndpointTest::TearDown();
    tree_.reset();
  }
  std::unique_ptr<test_support::TempInstallTree> tree_;
};

TEST_F(EngineEndpointTest, EachWindowIsAnnouncedWithPlatformThenId) {
  HWND first = CreateMessageWindow();
  HWND second = CreateMessageWindow();
  ASSERT_NE(first, nullptr);
  ASSERT_NE(second, nullptr);
  EXPECT_THAT(engine_probe::CommandsUtf8(),
              ElementsAre("setPlatform:1", "init:" + Utf8(SourceIdText(first)), "setPlatform:1",
                          "init:" + Utf8(SourceIdText(second))));
}

TEST_F(EngineEndpointTest, FailedCreationIsAnnouncedWithIdZero) {
  Win32Layer_FailWindowCreation(1);
  EXPECT_EQ(CreateMessageWindow(), nullptr);
  EXPECT_THAT(engine_probe::CommandsUtf8(), ElementsAre("setPlatform:1", "init:0"));
}

TEST_F(EngineEndpointTest, NoExecutableModuleSendsNothing) {
  Win32Layer_SetNoExecutableModule(TRUE);
  EXPECT_EQ(CreateMessageWindow(), nullptr);
  Win32Layer_SetNoExecutableModule(FALSE);
  EXPECT_TRUE(engine_probe::Commands().empty());
}

TEST_F(EngineEndpointTest, IdsAreTheLowThirtyTwoBitsOfChosenHandles) {
  const struct {
    uint64_t handle;
    const char* command;
  } cases[] = {
      {0x2A, "init:42"},
      {0x10000002A, "init:42"},  // differs from the one above only above bit 31
      {0x8000002A, "init:-2147483606"},
      {0x7FFFFFFF00000001, "init:1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    engine_probe::Clear();
    Win32Layer_SetNextWindowHandle(static_cast<uintptr_t>(c.handle));
    HWND window = CreateMessageWindow();
    ASSERT_EQ(reinterpret_cast<uintptr_t>(window), static_cast<uintptr_t>(c.handle));
    EXPECT_THAT(engine_probe::CommandsUtf8(), ElementsAre("setPlatform:1", c.command));
    EXPECT_EQ("init:" + Utf8(SourceIdText(window)), c.command);
  }
}

TEST_F(EngineEndpointTest, EngineAnswersFromTheCallingThreadAndEarlyMessagesAreDropped) {
  // Known in advance so the engine can aim at the window while it is being
  // announced, before its entry exists.
  const uintptr_t handle = 0x8000002A;
  HWND expected = reinterpret_cast<HWND>(handle);
  engine_probe::SetHandler([expected](const std::u16string& command) {
    int id = 0;
    if (command == u"setPlatform:1") {
      SendCopyData(expected, CopyDataText, Utf16Bytes(u"during setPlatform", true));
      SendCopyData(expected, CopyDataSetInt, Utf16Bytes(u"fontSize|1", true));
    } else if (IdAfter(command, u"init:", id)) {
      SendCopyData(Win32Layer_WindowFromId(id), CopyDataText, Utf16Bytes(u"during init", true));
      SendMessageW(Win32Layer_WindowFromId(id), MessageUseAnsi, 0, 0);
    } else if (IdAfter(command, u"start:", id)) {
      SendCopyData(Win32Layer_WindowFromId(id), CopyDataText, Utf16Bytes(u"\u5f39\u5e55 hello", true));
    }
    return 0;
  });

  Win32Layer_SetNextWindowHandle(handle);
  HWND window = CreateMessageWindow();
  ASSERT_EQ(window, expected);
  XElement* data = NewElement();
  AppendEndpoint(window, data);
  EXPECT_EQ(Text(Entry(window).text), u"");
  EXPECT_TRUE(Items(data).empty());
  EXPECT_EQ(UsingAscii(), 0);

  String start(TEXT("start:"));
  start << SourceId(window);
  SendCommand(start);
  EXPECT_EQ(Text(Entry(window).text), u"\u5f39\u5e55 hello");
  EXPECT_EQ(Entry(window).textChanged, 1);
}

TEST_F(EngineEndpointTest, EngineAnswersFromAThreadOfItsOwn) {
  std::thread engineThread;
  std::atomic<bool> delivered{false};
  std::atomic<LRESULT> result{-1};
  engine_probe::SetHandler([&](const std::u16string& command) {
    int id = 0;
    if (IdAfter(command, u"start:", id)) {
      engineThread = std::thread([&, id] {
        result = SendCopyData(Win32Layer_WindowFromId(id), CopyDataText,
                              Utf16Bytes(u"from the engine's thread", true));
        delivered = true;
      });
    }
    return 0;
  });

  HWND window = CreateMessageWindow();
  ASSERT_NE(window, nullptr);
  AppendEndpoint(window, NewElement());
  String start(TEXT("start:"));
  start << SourceId(window);
  SendCommand(start);

  // The send waits for this thread, which owns the window, to take messages.
  MSG msg;
  while (!delivered.load()) {
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
    Sleep(1);
  }
  engineThread.join();
  EXPECT_EQ(result.load(), 0);
  EXPECT_EQ(Text(Entry(window).text), u"from the engine's thread");
}

TEST_F(EngineEndpointTest, UnloadDestroysTheWindowsOfEveryThread) {
  HWND own = CreateMessageWindow();
  AppendEndpoint(own, NewElement());
  HWND retired = CreateMessageWindow();
  AppendEndpoint(retired, NewElement());
  {
    PluginGuard guard(PluginLock());
    RetireInstance(SourceIdText(retired).Array());
  }

  std::atomic<bool> stop{false};
  std::atomic<HWND> foreign{nullptr};
  std::thread owner([&] {
    HWND window = CreateMessageWindow();
    AppendEndpoint(window, nullptr);
    foreign = window;
    MSG msg;
    while (!stop.load()) {
      while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessageW(&msg);
      Sleep(1);
    }
  });
  while (!foreign.load()) Sleep(1);
  EXPECT_EQ(Win32Layer_LiveWindowCount(), 3);
  engine_probe::Clear();

  UnloadPlugin();

  EXPECT_EQ(Win32Layer_LiveWindowCount(), 0);
  EXPECT_THAT(engine_probe::CommandsUtf8(), ElementsAre("quit"));
  for (HWND window : {own, retired, foreign.load()}) EXPECT_FALSE(IsWindow(window));
  stop = true;
  owner.join();
}

}  // namespace
}  // namespace endpoint_test
