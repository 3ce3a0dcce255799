// SendCommand: what the engine receives, what comes back, and how a caller
// tells an engine's 0 from a command that never ran.
#include <climits>
#include <stdexcept>

#include "shell/command_channel.h"
#include "shell/module_state.h"
#include "shell/plugin_entry.h"
#include "shell_fixture.h"

namespace {

using testing::ElementsAre;

const HRESULT kUnset = static_cast<HRESULT>(0x7EEEEEEE);

TEST_F(ShellTest, CommandsReachTheEngineAndItsAnswerComesBack) {
  test_support::TempInstallTree tree;
  ASSERT_TRUE(LoadPlugin());
  struct Case {
    const char16_t* command;
    int answer;
  } cases[] = {
      {u"setPlatform:1", 0}, {u"init:42", 1}, {u"ShowForm:-2147483648", -1},
      {u"Set:7{|}宋体{|}", INT_MIN}, {u"start:7", INT_MAX},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(engine_probe::ToUtf8(c.command));
    engine_probe::Clear();
    const int answer = c.answer;
    engine_probe::SetHandler([answer](const std::u16string&) { return answer; });
    HRESULT status = kUnset;
    EXPECT_EQ(c.answer, SendCommand(String(c.command), &status));
    EXPECT_EQ(S_OK, status);
    EXPECT_EQ(std::vector<std::u16string>{c.command}, engine_probe::Commands());
  }
  engine_probe::Clear();
  engine_probe::SetHandler(nullptr);
  EXPECT_EQ(0, SendCommand(String()));
  EXPECT_EQ(std::vector<std::u16string>{u""}, engine_probe::Commands());
}

TEST_F(ShellTest, CommandThatDidNotRunGivesZeroAndAFailureStatus) {
  test_support::TempInstallTree tree;
  HRESULT status = kUnset;
  // No runtime yet.
  EXPECT_EQ(0, SendCommand(String(u"start:1"), &status));
  EXPECT_TRUE(FAILED(status));
  EXPECT_EQ(0, ClrLayer_ExecuteCalls());

  ASSERT_TRUE(LoadPlugin());
  engine_probe::SetHandler([](const std::u16string& command) -> int {
    if (command == u"throw") throw std::runtime_error("engine fault");
    return 5;
  });
  status = kUnset;
  EXPECT_EQ(0, SendCommand(String(u"throw"), &status));
  EXPECT_EQ(COR_E_TARGETINVOCATION, status);

  // A current directory without the engine file.
  test_support::TempInstallTree bare(test_support::Engine::None);
  status = kUnset;
  EXPECT_EQ(0, SendCommand(String(u"ShowForm:1"), &status));
  EXPECT_EQ(COR_E_FILENOTFOUND, status);
  EXPECT_EQ(0, SendCommand(String(u"ShowForm:1")));
  EXPECT_THAT(engine_probe::CommandsUtf8(), ElementsAre("throw"));

  UnloadPlugin();
  status = kUnset;
  EXPECT_EQ(0, SendCommand(String(u"start:1"), &status));
  EXPECT_TRUE(FAILED(status));
}

TEST_F(ShellTest, SendCommandTakesNoLock) {
  test_support::TempInstallTree tree;
  ASSERT_TRUE(LoadPlugin());
  // The engine answers a command with another, as a window message handled
  // inside Command would; meanwhile the caller holds the plug-in lock.
  engine_probe::SetHandler([](const std::u16string& command) {
    if (command == u"outer") return SendCommand(String(u"inner")) + 1;
    return 10;
  });
  PluginGuard guard(PluginLock());
  EXPECT_EQ(11, SendCommand(String(u"outer")));
  EXPECT_THAT(engine_probe::CommandsUtf8(), ElementsAre("outer", "inner"));
}

}  // namespace
