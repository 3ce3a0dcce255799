// LoadPlugin: the engine check, getting and starting the runtime, the three
// start-up messages and the class registration. Every TEST (and every
// parameter) runs in a process of its own, so each starts from a freshly
// initialised module.
#include <sys/stat.h>

#include <functional>

#include "config/configure_flow.h"
#include "shell/command_channel.h"
#include "shell/module_state.h"
#include "shell/plugin_entry.h"
#include "shell_fixture.h"
#include "source/danmu_source.h"

namespace {

using testing::ElementsAre;

const std::u16string kPluginName = u"Miravo随机弹幕显示插件";
const std::u16string kSourceName = u"Miravo随机弹幕";

void ExpectRegisteredOnce() {
  const std::vector<obs_host::SourceClass> classes = obs_host::RegisteredClasses();
  ASSERT_EQ(1u, classes.size());
  EXPECT_EQ(kPluginName, classes[0].className);
  EXPECT_EQ(kSourceName, classes[0].displayName);
  EXPECT_EQ(&CreateDanmuSource, classes[0].create);
  EXPECT_EQ(&ConfigureTextSource, classes[0].configure);
  EXPECT_NE(nullptr, obs_host::FindClass(kPluginName));
  EXPECT_NE(nullptr, obs_host::FindClass(kSourceName));
}

TEST_F(ShellTest, LoadWithEngineAndRuntimeRegistersSilently) {
  test_support::TempInstallTree tree;
  const HINSTANCE instance = reinterpret_cast<HINSTANCE>(0x7F0000);
  DllMain(instance, DLL_PROCESS_ATTACH, nullptr);

  EXPECT_TRUE(LoadPlugin());

  EXPECT_TRUE(MessageTexts().empty());
  ExpectRegisteredOnce();
  EXPECT_NE(nullptr, runtimeInfo);
  EXPECT_NE(nullptr, runtimeHost);
  EXPECT_EQ(1, ClrLayer_StartCalls());
  const obs_host::Record record = obs_host::Recorded();
  EXPECT_EQ(1, record.initColorControlCalls);
  EXPECT_EQ(instance, record.initColorControlInstance);
  EXPECT_TRUE(engine_probe::Commands().empty());
}

TEST_F(ShellTest, MissingEngineIsReportedAndLoadingGoesOn) {
  test_support::TempInstallTree tree(test_support::Engine::None);

  EXPECT_TRUE(LoadPlugin());

  const obs_host::Record record = obs_host::Recorded();
  ASSERT_EQ(1u, record.messageBoxes.size());
  EXPECT_EQ(Expected126(), record.messageBoxes[0].text);
  EXPECT_FALSE(record.messageBoxes[0].hadOwner);
  EXPECT_FALSE(record.messageBoxes[0].hadCaption);
  EXPECT_EQ(0u, record.messageBoxes[0].type);
  ExpectRegisteredOnce();
  EXPECT_EQ(1, ClrLayer_StartCalls());
}

TEST_F(ShellTest, EngineFolderInPlaceOfTheFileCountsAsPresent) {
  // Existence only: a directory of that name passes the check, as on the
  // platform.
  test_support::TempInstallTree tree(test_support::Engine::None);
  ASSERT_EQ(0, mkdir("plugins/MiravoQuendo/Quendo.dll", 0755));
  EXPECT_TRUE(LoadPlugin());
  EXPECT_TRUE(MessageTexts().empty());
}

TEST_F(ShellTest, FailedStartStillLoads) {
  test_support::TempInstallTree tree;
  ClrLayer_FailStart(TRUE);
  EXPECT_TRUE(LoadPlugin());
  EXPECT_TRUE(MessageTexts().empty());
  ExpectRegisteredOnce();
  // The runtime never ran, so commands reach nothing and say so.
  HRESULT status = S_OK;
  EXPECT_EQ(0, SendCommand(String(TEXT("start:1")), &status));
  EXPECT_EQ(HOST_E_CLRNOTAVAILABLE, status);
  EXPECT_TRUE(engine_probe::Commands().empty());
}

struct FailureCase {
  const char* name;
  std::function<void()> arrange;
  std::u16string (*message)();
  bool runtimeHostHeld;  // what UnloadPlugin then finds
};

void PrintTo(const FailureCase& c, std::ostream* out) { *out << c.name; }

class StartupFailure : public ShellTest, public testing::WithParamInterface<FailureCase> {};

TEST_P(StartupFailure, ShowsItsMessageRegistersNothingAndUnloadsCleanly) {
  test_support::TempInstallTree tree;
  GetParam().arrange();

  EXPECT_FALSE(LoadPlugin());

  EXPECT_THAT(MessageTexts(), ElementsAre(GetParam().message()));
  EXPECT_TRUE(obs_host::RegisteredClasses().empty());
  EXPECT_EQ(0, obs_host::Recorded().initColorControlCalls);
  EXPECT_EQ(GetParam().runtimeHostHeld, runtimeHost != nullptr);

  ClrLayer_Reset();
  UnloadPlugin();
  // A runtime host that is held gets "quit" and Stop, even unstarted (the
  // unstarted runtime then runs nothing); without one nothing is sent.
  const int expectedCalls = GetParam().runtimeHostHeld ? 1 : 0;
  EXPECT_EQ(expectedCalls, ClrLayer_ExecuteCalls());
  EXPECT_EQ(expectedCalls, ClrLayer_StopCalls());
  EXPECT_TRUE(engine_probe::Commands().empty());
  EXPECT_EQ(nullptr, metaHost);
  EXPECT_EQ(nullptr, runtimeInfo);
  EXPECT_EQ(nullptr, runtimeHost);
  EXPECT_EQ(0, ClrLayer_LiveObjectCount());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, StartupFailure,
    testing::Values(
        FailureCase{"RuntimeNotInstalled", [] { ClrLayer_SetRuntimeUnavailable(TRUE); },
                    Expected127, false},
        FailureCase{"NoRuntimeHost", [] { ClrLayer_SetRuntimeHostUnavailable(TRUE); },
                    Expected128, false},
        FailureCase{"FaultInGetRuntime", [] { ClrLayer_RaiseFaultIn(ClrFaultInGetRuntime); },
                    Expected128, false},
        FailureCase{"FaultInGetInterface",
                    [] { ClrLayer_RaiseFaultIn(ClrFaultInGetInterface); }, Expected128, false},
        FailureCase{"FaultInStart", [] { ClrLayer_RaiseFaultIn(ClrFaultInStart); }, Expected128,
                    true},
        FailureCase{"NoMetaHost",
                    [] {
                      metaHost->Release();
                      metaHost = nullptr;
                    },
                    Expected128, false}),
    [](const testing::TestParamInfo<FailureCase>& info) { return std::string(info.param.name); });

TEST_F(ShellTest, MissingEngineAndMissingRuntimeShowBothMessagesInOrder) {
  test_support::TempInstallTree tree(test_support::Engine::None);
  ClrLayer_SetRuntimeUnavailable(TRUE);
  EXPECT_FALSE(LoadPlugin());
  EXPECT_THAT(MessageTexts(), ElementsAre(Expected126(), Expected127()));
}

TEST_F(ShellTest, RetriedLoadAfterAFailureHoldsOneReferenceEach) {
  test_support::TempInstallTree tree;
  ClrLayer_SetRuntimeHostUnavailable(TRUE);
  EXPECT_FALSE(LoadPlugin());
  ClrLayer_SetRuntimeHostUnavailable(FALSE);
  EXPECT_TRUE(LoadPlugin());
  ExpectRegisteredOnce();
  UnloadPlugin();
  EXPECT_EQ(0, ClrLayer_LiveObjectCount());
}

}  // namespace
