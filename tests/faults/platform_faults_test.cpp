// Faults of the platform under the plug-in, one row each: each gives the
// user a message or the host log a line, never a crash or a hang, and
// leaves the plug-in usable (or, at start-up, cleanly not loaded).
#include <clr_layer.h>
#include <dlfcn.h>
#include <gdiplus_layer.h>

#include <functional>
#include <stdexcept>

#include "faults_fixture.h"

namespace faults_test {
namespace {

// ---------------------------------------------------------------------------
// Start-up: the real module, loaded the way the host loads it, so the
// meta-host made at module initialisation meets the fault too.

struct StartupFault {
  const char* name;
  test_support::Engine engine;
  std::function<void()> arrange;
  bool loads;
  std::u16string message;  // part of the message box shown
};

void PrintTo(const StartupFault& row, std::ostream* out) { *out << row.name; }

class StartupFaultTest : public ::testing::TestWithParam<StartupFault> {
 protected:
  void TearDown() override { ClrLayer_Reset(); }
};

TEST_P(StartupFaultTest, UserIsToldAndUnloadIsSafe) {
  const StartupFault& row = GetParam();
  test_support::TempInstallTree tree(row.engine);
  obs_host::SetLogToStderr(false);
  std::vector<std::u16string> boxes;
  obs_host::SetMessageBoxHandler([&](const std::u16string& text) { boxes.push_back(text); });
  obs_host::ClearRegisteredClasses();
  ClrLayer_Reset();
  // The test's own copy of the plug-in core holds a meta-host of its own.
  const int liveBefore = ClrLayer_LiveObjectCount();
  row.arrange();

  void* module = dlopen(tree.PluginModule().c_str(), RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(module, nullptr) << dlerror();
  auto load = reinterpret_cast<bool (*)()>(dlsym(module, "LoadPlugin"));
  auto unload = reinterpret_cast<void (*)()>(dlsym(module, "UnloadPlugin"));
  ASSERT_TRUE(load && unload);

  EXPECT_EQ(load(), row.loads);
  EXPECT_TRUE(Contains(boxes, row.message)) << "no message box with the expected text";
  EXPECT_EQ(obs_host::FindClass(u"Miravo随机弹幕") != nullptr, row.loads);
  unload();
  EXPECT_EQ(ClrLayer_LiveObjectCount(), liveBefore) << "runtime objects not released";
  ClrLayer_Reset();
  obs_host::ClearRegisteredClasses();
  dlclose(module);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, StartupFaultTest,
    ::testing::Values(
        StartupFault{"MissingEngineModule", test_support::Engine::None, [] {}, true,
                     u"错误码126"},
        StartupFault{"RuntimeUnavailable", test_support::Engine::Recording,
                     [] { ClrLayer_SetRuntimeUnavailable(TRUE); }, false, u"错误码127"},
        StartupFault{"MetaHostFailure", test_support::Engine::Recording,
                     [] { ClrLayer_FailMetaHostCreation(TRUE); }, false, u"错误码128"},
        StartupFault{"RuntimeHostUnavailable", test_support::Engine::Recording,
                     [] { ClrLayer_SetRuntimeHostUnavailable(TRUE); }, false, u"错误码128"},
        StartupFault{"FaultRaisedWhileStarting", test_support::Engine::Recording,
                     [] { ClrLayer_RaiseFaultIn(ClrFaultInStart); }, false, u"错误码128"},
        StartupFault{"FaultRaisedGettingTheRuntime", test_support::Engine::Recording,
                     [] { ClrLayer_RaiseFaultIn(ClrFaultInGetRuntime); }, false,
                     u"错误码128"}),
    [](const ::testing::TestParamInfo<StartupFault>& info) {
      return std::string(info.param.name);
    });

// ---------------------------------------------------------------------------
// A loaded plug-in whose platform fails under a source's life: a source is
// made, begins its scene, gets a comment and draws frames.

struct OperationFault {
  const char* name;
  std::function<void()> arrange;
  // A part of a warning, log line or message box that must appear; empty
  // when the fault is silent by design (an engine that throws).
  std::u16string said;
};

void PrintTo(const OperationFault& row, std::ostream* out) { *out << row.name; }

class OperationFaultTest : public LoadedPluginTest,
                           public ::testing::WithParamInterface<OperationFault> {
 protected:
  void TearDown() override {
    engine_probe::SetHandler(nullptr);
    Win32Layer_FailWindowCreation(0);
    obs_host::FailAllocations(0);
    obs_host::FailTextureCreation(0);
    GdiplusLayer_FailDibSections(0);
    LoadedPluginTest::TearDown();
  }
};

TEST_P(OperationFaultTest, SourceLivesOnAndTheFaultIsReported) {
  const OperationFault& row = GetParam();
  std::vector<std::u16string> boxes;
  obs_host::SetMessageBoxHandler([&](const std::u16string& text) { boxes.push_back(text); });
  XElement* data = root_->CreateElement(TEXT("source"));
  data->SetString(TEXT("font"), TEXT("Arial"));
  row.arrange();

  SourcePtr source = MakeSource(data);
  if (source) {
    source->SceneBegin();
    if (HWND window = WindowOf(data)) SendWide(window, CopyDataText, u"评论 comment");
    for (int i = 0; i < 3; ++i) Frame(*source);
    source->SceneEnd();
  }
  ExpectBoundedTextures();

  if (!row.said.empty()) {
    obs_host::Record record = obs_host::Recorded();
    std::vector<std::u16string> said = record.warnings;
    said.insert(said.end(), record.logLines.begin(), record.logLines.end());
    said.insert(said.end(), boxes.begin(), boxes.end());
    EXPECT_TRUE(Contains(said, row.said)) << "nothing said about the fault";
  }

  // With the fault gone, a new source works end to end.
  engine_probe::SetHandler(nullptr);
  Win32Layer_FailWindowCreation(0);
  obs_host::FailAllocations(0);
  obs_host::FailTextureCreation(0);
  GdiplusLayer_FailDibSections(0);
  XElement* next = root_->CreateElement(TEXT("source"));
  SourcePtr healthy = MakeSource(next);
  ASSERT_NE(healthy, nullptr);
  healthy->SceneBegin();
  ASSERT_NE(WindowOf(next), nullptr);
  EXPECT_EQ(SendWide(WindowOf(next), CopyDataText, u"ok"), 0);
  EXPECT_EQ(EntryText(next), u"ok");
  Frame(*healthy);
  healthy->SceneEnd();
}

INSTANTIATE_TEST_SUITE_P(
    Rows, OperationFaultTest,
    ::testing::Values(
        OperationFault{"EngineCommandThrows",
                       [] {
                         engine_probe::SetHandler([](const std::u16string&) -> int {
                           throw std::runtime_error("engine fault");
                         });
                       },
                       u""},
        OperationFault{"WindowCreationFails", [] { Win32Layer_FailWindowCreation(1); }, u""},
        OperationFault{"TextureCreationFails", [] { obs_host::FailTextureCreation(2); },
                       u"CreateTexture failed"},
        OperationFault{"PixelBufferFails", [] { GdiplusLayer_FailDibSections(2); },
                       u"CreateDIBSection failed"},
        OperationFault{"AllocatorFailsForTheSource", [] { obs_host::FailAllocations(1); },
                       u"CreateDanmuSource"},
        OperationFault{"AllocatorFailsLater", [] { obs_host::FailAllocations(1000, 1); }, u""}),
    [](const ::testing::TestParamInfo<OperationFault>& info) {
      return std::string(info.param.name);
    });

// A face that no font provides: the user is told at measurement time, and
// the text is still drawn.
TEST_F(LoadedPluginTest, MissingFontIsToldAndTheTextStillDraws) {
  std::vector<std::u16string> boxes;
  obs_host::SetMessageBoxHandler([&](const std::u16string& text) { boxes.push_back(text); });
  XElement* data = root_->CreateElement(TEXT("source"));
  data->SetString(TEXT("font"), TEXT("No Such Font Family Anywhere"));
  SourcePtr source = MakeSource(data);
  ASSERT_NE(source, nullptr);
  source->SceneBegin();
  SendWide(WindowOf(data), CopyDataText, u"text");
  Frame(*source);
  obs_host::Record record = obs_host::Recorded();
  std::vector<std::u16string> said = record.warnings;
  said.insert(said.end(), boxes.begin(), boxes.end());
  EXPECT_FALSE(said.empty()) << "a missing font goes unmentioned";
  ExpectBoundedTextures();
  source->SceneEnd();
}

}  // namespace
}  // namespace faults_test
