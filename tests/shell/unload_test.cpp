// UnloadPlugin: "quit" before Stop, the release order's outcome, repeated
// and premature unloads, and the load that follows an unload.
#include <win32_layer.h>

#include "endpoints/instance_registry.h"
#include "endpoints/message_window.h"
#include "shell/command_channel.h"
#include "shell/module_state.h"
#include "shell/plugin_entry.h"
#include "shell_fixture.h"

namespace {

using testing::ElementsAre;

TEST_F(ShellTest, UnloadSendsQuitBeforeStoppingAndReleasesEverything) {
  test_support::TempInstallTree tree;
  ASSERT_TRUE(LoadPlugin());
  int stopsSeenByQuit = -1;
  engine_probe::SetHandler([&stopsSeenByQuit](const std::u16string& command) {
    if (command == u"quit") stopsSeenByQuit = ClrLayer_StopCalls();
    return 0;
  });

  UnloadPlugin();

  EXPECT_THAT(engine_probe::CommandsUtf8(), ElementsAre("quit"));
  EXPECT_EQ(0, stopsSeenByQuit);
  EXPECT_EQ(1, ClrLayer_StopCalls());
  EXPECT_EQ(nullptr, metaHost);
  EXPECT_EQ(nullptr, runtimeInfo);
  EXPECT_EQ(nullptr, runtimeHost);
  EXPECT_EQ(0, ClrLayer_LiveObjectCount());
  EXPECT_EQ(0, ClrLayer_LoadedModuleCount());
  // The registration is not undone.
  EXPECT_EQ(1u, obs_host::RegisteredClasses().size());
}

TEST_F(ShellTest, SecondUnloadDoesNothing) {
  test_support::TempInstallTree tree;
  ASSERT_TRUE(LoadPlugin());
  UnloadPlugin();
  UnloadPlugin();
  EXPECT_THAT(engine_probe::CommandsUtf8(), ElementsAre("quit"));
  EXPECT_EQ(1, ClrLayer_StopCalls());
  EXPECT_EQ(0, ClrLayer_LiveObjectCount());
}

TEST_F(ShellTest, UnloadWithoutLoadReleasesOnlyTheMetaHost) {
  test_support::TempInstallTree tree;
  ASSERT_NE(nullptr, metaHost);
  EXPECT_EQ(1, ClrLayer_LiveObjectCount());
  UnloadPlugin();
  EXPECT_TRUE(engine_probe::Commands().empty());
  EXPECT_EQ(0, ClrLayer_ExecuteCalls());
  EXPECT_EQ(0, ClrLayer_StopCalls());
  EXPECT_EQ(nullptr, metaHost);
  EXPECT_EQ(0, ClrLayer_LiveObjectCount());
}

TEST_F(ShellTest, LoadAfterUnloadFailsWithMessage128) {
  test_support::TempInstallTree tree;
  ASSERT_TRUE(LoadPlugin());
  UnloadPlugin();
  obs_host::ClearRecord();

  EXPECT_FALSE(LoadPlugin());
  EXPECT_THAT(MessageTexts(), ElementsAre(Expected128()));
  EXPECT_EQ(1u, obs_host::RegisteredClasses().size());
  EXPECT_EQ(0, obs_host::Recorded().initColorControlCalls);
}

// Every window of the endpoint class goes, whatever its entry says: one
// with a live entry, one that was sent WM_DESTROY, one without an entry.
TEST_F(ShellTest, UnloadTakesDownTheEndpointWindows) {
  test_support::TempInstallTree tree;
  ASSERT_TRUE(LoadPlugin());
  const HWND listed = CreateMessageWindow();
  const HWND sentDestroy = CreateMessageWindow();
  const HWND unlisted = CreateMessageWindow();
  for (HWND window : {listed, sentDestroy}) {
    ASSERT_NE(nullptr, window);
    PluginGuard guard(PluginLock());
    InstanceEntry entry;
    entry.window = window;
    entry.innerId = SourceIdText(window);
    entry.textChanged = 1;
    AppendInstance(entry);
  }
  ASSERT_NE(nullptr, unlisted);
  SendMessageW(sentDestroy, WM_DESTROY, 0, 0);
  ASSERT_EQ(3, Win32Layer_LiveWindowCount());

  UnloadPlugin();

  EXPECT_EQ(0, Win32Layer_LiveWindowCount());
  for (HWND window : {listed, sentDestroy, unlisted}) EXPECT_FALSE(IsWindow(window));
  EXPECT_EQ("quit", engine_probe::CommandsUtf8().back());
}

}  // namespace

namespace {

TEST_F(ShellTest, ManagedEngineRunsAndTheObjectsAreReleased) {
  test_support::TempInstallTree tree(test_support::Engine::Managed);
  ASSERT_TRUE(LoadPlugin());
  EXPECT_TRUE(MessageTexts().empty());
  HRESULT status = E_FAIL;
  SendCommand(String(TEXT("setPlatform:1")), &status);
  EXPECT_EQ(S_OK, status);
  // An assembly, not a native module: the managed runtime runs it.
  EXPECT_EQ(0, ClrLayer_LoadedModuleCount());

  UnloadPlugin();
  EXPECT_EQ(0, ClrLayer_LiveObjectCount());
}

}  // namespace
