#include <string.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "obs_host.h"
#include "test_text.h"

namespace {

TEST(HostGlobals, AreSetBeforeAnyCall) {
  EXPECT_NE(API, nullptr);
  EXPECT_NE(GS, nullptr);
  EXPECT_NE(MainAllocator, nullptr);
  EXPECT_NE(locale, nullptr);
}

TEST(MainAllocatorTest, CountsLiveBlocksAndFailsOnRequest) {
  int64_t before = obs_host::LiveAllocations();
  void* a = MainAllocator->Allocate(16);
  void* b = MainAllocator->Allocate(0);
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_NE(a, b);
  EXPECT_EQ(obs_host::LiveAllocations(), before + 2);
  MainAllocator->Free(a);
  MainAllocator->Free(b);
  MainAllocator->Free(nullptr);
  EXPECT_EQ(obs_host::LiveAllocations(), before);

  // Two succeed, three fail, then all succeed again.
  obs_host::FailAllocations(3, 2);
  std::vector<bool> got;
  std::vector<void*> blocks;
  for (int i = 0; i < 7; ++i) {
    void* p = MainAllocator->Allocate(8);
    got.push_back(p != nullptr);
    blocks.push_back(p);
  }
  EXPECT_EQ(got, (std::vector<bool>{true, true, false, false, false, true, true}));
  for (void* p : blocks) MainAllocator->Free(p);
  EXPECT_EQ(obs_host::LiveAllocations(), before);
}

TEST(MessageBoxTest, LogsRecordsCallsTheHandlerAndReturnsOk) {
  obs_host::SetLogToStderr(false);
  obs_host::ClearRecord();
  std::vector<std::u16string> shown;
  obs_host::SetMessageBoxHandler([&](const std::u16string& text) { shown.push_back(text); });
  EXPECT_EQ(OBSMessageBox(nullptr, u"启动失败", nullptr, 0), 1);
  EXPECT_EQ(OBSMessageBox(reinterpret_cast<HWND>(8), nullptr, u"caption", 0x30), 1);
  obs_host::SetMessageBoxHandler(nullptr);
  EXPECT_EQ(OBSMessageBox(nullptr, u"after", nullptr, 0), 1);

  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(U8(shown[0]), "启动失败");
  obs_host::Record record = obs_host::Recorded();
  ASSERT_EQ(record.messageBoxes.size(), 3u);
  EXPECT_FALSE(record.messageBoxes[0].hadOwner);
  EXPECT_FALSE(record.messageBoxes[0].hadCaption);
  EXPECT_EQ(record.messageBoxes[0].type, 0u);
  EXPECT_EQ(U8(record.messageBoxes[0].text), "启动失败");
  EXPECT_TRUE(record.messageBoxes[1].hadOwner);
  EXPECT_TRUE(record.messageBoxes[1].hadCaption);
  EXPECT_EQ(record.messageBoxes[1].type, 0x30u);
  EXPECT_TRUE(record.logLines.empty());  // the host's line, not a plug-in Log call
}

TEST(MessageBoxTest, WritesTheBoxToTheLog) {
  obs_host::SetLogToStderr(false);
  char pattern[] = "/tmp/host-box-XXXXXX";
  int fd = mkstemp(pattern);
  ASSERT_GE(fd, 0);
  ASSERT_TRUE(obs_host::SetLogFile(pattern));
  OBSMessageBox(nullptr, u"请安装 .NET", nullptr, 0);
  obs_host::SetLogFile("");
  char buffer[256] = {};
  ASSERT_GT(read(fd, buffer, sizeof buffer - 1), 0);
  close(fd);
  unlink(pattern);
  EXPECT_STREQ(buffer, "message box: 请安装 .NET\n");
}

TEST(LocaleTest, KnownKeyHasPlaceholderUnknownKeyReturnsItself) {
  CTSTR text = locale->LookupString(u"Sources.TextSource.FontNotFound");
  ASSERT_NE(text, nullptr);
  std::u16string found(text);
  EXPECT_NE(found.find(u"$1"), std::u16string::npos);
  EXPECT_NE(found, u"Sources.TextSource.FontNotFound");

  const char16_t* key = u"No.Such.Key";
  EXPECT_EQ(locale->LookupString(key), key);
  EXPECT_NE(locale->LookupString(nullptr), nullptr);

  // Replacing an entry leaves texts handed out earlier readable.
  obs_host::SetLocaleString(u"Sources.TextSource.FontNotFound", u"no font $1");
  EXPECT_EQ(found, std::u16string(text));
  EXPECT_EQ(U8(locale->LookupString(u"Sources.TextSource.FontNotFound")), "no font $1");
}

ImageSource* STDCALL CreateA(XElement*) { return nullptr; }
ImageSource* STDCALL CreateB(XElement*) { return nullptr; }
bool STDCALL ConfigureA(XElement*, bool) { return true; }

TEST(SourceClassesTest, KeptUnderBothNames) {
  obs_host::SetLogToStderr(false);
  obs_host::ClearRegisteredClasses();
  EXPECT_TRUE(API->RegisterSourceClass(u"Miravo随机弹幕显示插件", u"Miravo随机弹幕", CreateA,
                                       ConfigureA));
  const obs_host::SourceClass* byClass = obs_host::FindClass(u"Miravo随机弹幕显示插件");
  const obs_host::SourceClass* byDisplay = obs_host::FindClass(u"Miravo随机弹幕");
  ASSERT_NE(byClass, nullptr);
  EXPECT_EQ(byClass, byDisplay);
  EXPECT_EQ(byClass->create, CreateA);
  EXPECT_EQ(byClass->configure, ConfigureA);
  EXPECT_EQ(obs_host::FindClass(u"Other"), nullptr);

  // Registering again (a reloaded plug-in) replaces the callbacks.
  EXPECT_TRUE(API->RegisterSourceClass(u"Miravo随机弹幕显示插件", u"Miravo随机弹幕", CreateB,
                                       nullptr));
  ASSERT_EQ(obs_host::RegisteredClasses().size(), 1u);
  EXPECT_EQ(obs_host::FindClass(u"Miravo随机弹幕")->create, CreateB);

  EXPECT_FALSE(API->RegisterSourceClass(nullptr, u"x", CreateA, nullptr));
  EXPECT_FALSE(API->RegisterSourceClass(u"x", nullptr, CreateA, nullptr));
  EXPECT_FALSE(API->RegisterSourceClass(u"x", u"y", nullptr, nullptr));
  EXPECT_EQ(obs_host::RegisteredClasses().size(), 1u);
  obs_host::ClearRegisteredClasses();
  EXPECT_EQ(obs_host::FindClass(u"Miravo随机弹幕"), nullptr);
}

TEST(InitColorControlTest, RecordsCallsAndInstance) {
  obs_host::ClearRecord();
  HINSTANCE instance = reinterpret_cast<HINSTANCE>(0x1000);
  InitColorControl(instance);
  obs_host::Record record = obs_host::Recorded();
  EXPECT_EQ(record.initColorControlCalls, 1);
  EXPECT_EQ(record.initColorControlInstance, instance);
}

class PlainSource : public ImageSource {
 public:
  void Render(const Vect2&, const Vect2&) override {}
  Vect2 GetSize() const override { return Vect2(1, 2); }
};

TEST(ImageSourceDefaults, SettersDoNothingAndGettersLeaveOutputsAlone) {
  PlainSource source;
  ImageSource& base = source;
  base.SetFloat(u"a", 1.0f);
  base.SetInt(u"a", 1);
  base.SetString(u"a", u"b");
  base.SetVector(u"a", Vect());
  base.SetVector2(u"a", Vect2(1, 1));
  base.SetVector4(u"a", Vect4());
  base.SetMatrix(u"a", Matrix());
  base.GlobalSourceEnterScene();
  base.GlobalSourceLeaveScene();

  float f = 7.0f;
  int i = 7;
  String s(u"sentinel");
  Vect v;
  v.x = 7;
  Vect2 v2(7, 7);
  Vect4 v4;
  v4.w = 7;
  Matrix m;
  m.T.w = 7;
  EXPECT_FALSE(base.GetFloat(u"a", f));
  EXPECT_FALSE(base.GetInt(u"a", i));
  EXPECT_FALSE(base.GetString(u"a", s));
  EXPECT_FALSE(base.GetVector(u"a", v));
  EXPECT_FALSE(base.GetVector2(u"a", v2));
  EXPECT_FALSE(base.GetVector4(u"a", v4));
  EXPECT_FALSE(base.GetMatrix(u"a", m));
  EXPECT_EQ(f, 7.0f);
  EXPECT_EQ(i, 7);
  EXPECT_EQ(U8(s), "sentinel");
  EXPECT_EQ(v.x, 7.0f);
  EXPECT_EQ(v2.y, 7.0f);
  EXPECT_EQ(v4.w, 7.0f);
  EXPECT_EQ(m.T.w, 7.0f);
}

}  // namespace
