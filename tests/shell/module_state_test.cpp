// The module's state as initialisation leaves it, the loader notification,
// the name exports and the lock.
#include <thread>

#include "shell/module_state.h"
#include "shell/plugin_entry.h"
#include "shell/startup_messages.h"
#include "shell_fixture.h"

namespace {

TEST_F(ShellTest, InitialisationLeavesTheDocumentedState) {
  EXPECT_TRUE(defaultHint == TEXT("设置后将开始显示随机弹幕"));
  EXPECT_TRUE(moduleState.currentText == defaultHint);
  EXPECT_NE(moduleState.currentText.Array(), defaultHint.Array());  // a copy, not a share
  EXPECT_EQ(0, moduleState.usingAscii);
  EXPECT_EQ(1, moduleState.textureDirty);
  EXPECT_EQ(nullptr, moduleInstance);
  EXPECT_NE(nullptr, metaHost);
  EXPECT_EQ(nullptr, runtimeInfo);
  EXPECT_EQ(nullptr, runtimeHost);
  EXPECT_EQ(1, ClrLayer_LiveObjectCount());
}

TEST_F(ShellTest, OnlyProcessAttachStoresTheInstance) {
  const HINSTANCE first = reinterpret_cast<HINSTANCE>(0x10000);
  const HINSTANCE other = reinterpret_cast<HINSTANCE>(0x20000);
  struct Case {
    DWORD reason;
    HINSTANCE given;
    HINSTANCE stored;
  } cases[] = {
      {DLL_PROCESS_ATTACH, first, first},
      {DLL_THREAD_ATTACH, other, first},
      {DLL_THREAD_DETACH, other, first},
      {DLL_PROCESS_DETACH, other, first},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reason);
    EXPECT_EQ(TRUE, DllMain(c.given, c.reason, nullptr));
    EXPECT_EQ(c.stored, moduleInstance);
  }
}

TEST_F(ShellTest, BothNameExportsGiveOnePointerAtAnyTime) {
  const CTSTR before = GetPluginName();
  EXPECT_EQ(before, GetPluginDescription());
  EXPECT_EQ(std::u16string(u"Miravo随机弹幕显示插件"), std::u16string(before));
  test_support::TempInstallTree tree;
  ASSERT_TRUE(LoadPlugin());
  EXPECT_EQ(before, GetPluginName());
  EXPECT_EQ(before, GetPluginDescription());
  UnloadPlugin();
  EXPECT_EQ(before, GetPluginDescription());
}

TEST_F(ShellTest, StartupMessagesAreTwoLinesEndingInTheGroup) {
  EXPECT_EQ(Expected126(), std::u16string(StartupMessageText(EngineMissing).Array()));
  EXPECT_EQ(Expected127(), std::u16string(StartupMessageText(RuntimeUnavailable).Array()));
  EXPECT_EQ(Expected128(), std::u16string(StartupMessageText(RuntimeNotObtained).Array()));
}

TEST_F(ShellTest, PluginLockIsOneMutexForAllThreads) {
  std::mutex* mine = &PluginLock();
  std::mutex* theirs = nullptr;
  bool lockedElsewhere = true;
  {
    PluginGuard guard(PluginLock());
    std::thread other([&] {
      theirs = &PluginLock();
      lockedElsewhere = !theirs->try_lock();
    });
    other.join();
  }
  EXPECT_EQ(mine, theirs);
  EXPECT_TRUE(lockedElsewhere);
}

}  // namespace
