#include "source_fixture.h"

#include "config/configure_flow.h"

namespace source_test {
namespace {

const std::u16string kFailureBox = u"发生错误,设置失败，请检查插件文件是否损坏";

bool IsShowForm(const std::u16string& command) { return command.rfind(u"ShowForm:", 0) == 0; }

class ConfigureTest : public PluginTest {
 protected:
  // The engine's form answers `result`.
  static void FormAnswers(int result) {
    engine_probe::SetHandler(
        [result](const std::u16string& command) { return IsShowForm(command) ? result : 0; });
  }
  static std::vector<std::u16string> Boxes() {
    std::vector<std::u16string> texts;
    for (const auto& box : obs_host::Recorded().messageBoxes) texts.push_back(box.text);
    return texts;
  }
};

TEST_F(ConfigureTest, NullElementIsAWarning) {
  Load();
  EXPECT_FALSE(ConfigureTextSource(nullptr, false));
  const auto warnings = obs_host::Recorded().warnings;
  ASSERT_EQ(warnings.size(), 1u);
  EXPECT_EQ(warnings[0], u"ConfigureTextSource: NULL element");
  EXPECT_TRUE(Sent().empty());
}

TEST_F(ConfigureTest, WithoutRuntimeOnlyTheDataElementIsMade) {
  XElement* element = NewElement();
  EXPECT_FALSE(ConfigureTextSource(element, true));
  XElement* data = element->GetElement(TEXT("data"));
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->NumItems(), 0u);
  EXPECT_TRUE(Sent().empty());
  EXPECT_TRUE(Boxes().empty());
}

TEST_F(ConfigureTest, FirstAndSecondConfigureSendTheirCommands) {
  Load();
  for (int ascii : {0, 1}) {
    XElement* element = NewElement();
    XElement* data = element->CreateElement(TEXT("data"));
    if (ascii) data->SetInt(TEXT("usingASCII"), 1);
    FormAnswers(1);
    engine_probe::Clear();

    EXPECT_FALSE(ConfigureTextSource(element, false));
    const std::u16string id = InnerId(data);
    ASSERT_FALSE(id.empty());
    EXPECT_TRUE(HasLiveEntry(id));
    Commands first = {u"setPlatform:1", u"init:" + id};
    Commands again;
    if (ascii) again.push_back(u"ASCII");
    again.push_back(u"Set:" + id + DefaultPayloadTail());
    again.push_back(u"ShowForm:" + id);
    first.insert(first.end(), again.begin(), again.end());
    EXPECT_EQ(Sent(), first) << "usingASCII " << ascii;

    engine_probe::Clear();
    EXPECT_FALSE(ConfigureTextSource(element, false));
    EXPECT_EQ(Sent(), again) << "usingASCII " << ascii;
    EXPECT_EQ(InnerId(data), id);

    // The scene then finds the endpoint configure made.
    SourcePtr source = MakeSource(data);
    engine_probe::Clear();
    source->SceneBegin();
    EXPECT_EQ(Sent(), (Commands{u"start:" + id}));
  }
}

// Configure makes a new endpoint only for a window that is gone: one that
// was merely sent WM_DESTROY keeps its id.
TEST_F(ConfigureTest, OnlyAWindowThatIsGoneGetsANewEndpoint) {
  Load();
  FormAnswers(1);
  for (const UINT message : {WM_DESTROY, WM_NCDESTROY, WM_CLOSE}) {
    XElement* element = NewElement();
    XElement* data = element->CreateElement(TEXT("data"));
    ConfigureTextSource(element, false);
    const std::u16string id = InnerId(data);
    SendMessageW(WindowOf(id), message, 0, 0);
    engine_probe::Clear();

    ConfigureTextSource(element, false);

    const std::u16string now = InnerId(data);
    Commands expected;
    if (message == WM_CLOSE) {
      EXPECT_NE(now, id);
      expected = {u"setPlatform:1", u"init:" + now};
    } else {
      EXPECT_EQ(now, id) << "message " << message;
    }
    expected.push_back(u"Set:" + now + DefaultPayloadTail());
    expected.push_back(u"ShowForm:" + now);
    EXPECT_EQ(Sent(), expected) << "message " << message;
  }
}

TEST_F(ConfigureTest, OutcomeDecidesResultSizeAndMessage) {
  struct Case {
    int answer;
    bool result;
    bool sizeWritten;
    bool failureBox;
  };
  const Case cases[] = {
      {0, true, true, false},
      {1, false, false, false},
      {2, false, false, true},
      {-1, false, false, true},
  };
  Load();
  for (const Case& c : cases) {
    XElement* element = NewElement();
    FormAnswers(c.answer);
    obs_host::ClearRecord();
    EXPECT_EQ(ConfigureTextSource(element, false), c.result) << c.answer;
    XElement* data = element->GetElement(TEXT("data"));
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(element->HasItem(TEXT("cx")), c.sizeWritten) << c.answer;
    EXPECT_EQ(element->HasItem(TEXT("cy")), c.sizeWritten) << c.answer;
    if (c.sizeWritten) {
      EXPECT_GE(data->GetFloat(TEXT("baseSizeCX")), 32.0f);
      EXPECT_EQ(element->GetFloat(TEXT("cx")), data->GetFloat(TEXT("baseSizeCX")));
      EXPECT_EQ(element->GetFloat(TEXT("cy")), data->GetFloat(TEXT("baseSizeCY")));
    } else {
      EXPECT_FALSE(data->HasItem(TEXT("baseSizeCX"))) << c.answer;
    }
    EXPECT_EQ(Boxes(), c.failureBox ? std::vector<std::u16string>{kFailureBox}
                                    : std::vector<std::u16string>{})
        << c.answer;
  }
}

// The engine writes the chosen settings before answering 0; the size is
// measured with them.
TEST_F(ConfigureTest, AppliedSettingsAreMeasured) {
  Load();
  XElement* element = NewElement();
  engine_probe::SetHandler([](const std::u16string& command) {
    if (!IsShowForm(command)) return 0;
    const std::u16string id = command.substr(9);
    HWND window = Win32Layer_WindowFromId(std::stoi(std::string(id.begin(), id.end())));
    test_support::SendWide(window, 101, u"fontSize|90");
    return 0;
  });
  EXPECT_TRUE(ConfigureTextSource(element, false));
  XElement* data = element->GetElement(TEXT("data"));
  EXPECT_EQ(data->GetInt(TEXT("fontSize")), 90);
  EXPECT_GE(element->GetFloat(TEXT("cy")), 90.0f);
}

// A runtime that cannot run the command shows no form; that is a failure,
// not "applied".
class ConfigureWithoutEngineTest : public ConfigureTest {
 protected:
  ConfigureWithoutEngineTest() { plugin_.Tree().SetEngine(test_support::Engine::None); }
};

TEST_F(ConfigureWithoutEngineTest, MissingEngineIsAFailure) {
  Load();
  ASSERT_NE(runtimeHost, nullptr);
  XElement* element = NewElement();
  EXPECT_FALSE(ConfigureTextSource(element, false));
  const auto boxes = obs_host::Recorded().messageBoxes;
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, kFailureBox);
  EXPECT_FALSE(boxes[0].hadOwner);
  EXPECT_FALSE(boxes[0].hadCaption);
  EXPECT_EQ(boxes[0].type, 0u);
  EXPECT_FALSE(element->HasItem(TEXT("cx")));
}

// An endpoint the registry could not take leaves no window for the form's
// settings to arrive at: no form is shown, and that is a failure.
TEST_F(ConfigureTest, EndpointWithoutRegistryEntryIsAFailure) {
  Load();
  XElement* element = NewElement();
  XElement* data = element->CreateElement(TEXT("data"));
  FormAnswers(0);
  obs_host::FailAllocations(1);
  EXPECT_FALSE(ConfigureTextSource(element, false));
  EXPECT_EQ(InstanceCount(), 0u);
  const std::u16string id = InnerId(data);
  EXPECT_EQ(Sent(), (Commands{u"setPlatform:1", u"init:" + id}));
  EXPECT_EQ(Boxes(), std::vector<std::u16string>{kFailureBox});
  EXPECT_FALSE(element->HasItem(TEXT("cx")));
}

// A face the measurement cannot make leaves no base size; a size of 0 would
// make the source vanish, so none is written, and the settings still count
// as applied.
TEST_F(ConfigureTest, UnusableFontWritesNoSize) {
  Load();
  XElement* element = NewElement();
  XElement* data = element->CreateElement(TEXT("data"));
  data->SetString(TEXT("font"), TEXT("No Such Face Anywhere"));
  FormAnswers(0);
  EXPECT_TRUE(ConfigureTextSource(element, false));
  EXPECT_EQ(obs_host::Recorded().messageBoxes.size(), 1u);
  EXPECT_FALSE(element->HasItem(TEXT("cx")));
  EXPECT_FALSE(element->HasItem(TEXT("cy")));

  // With an earlier measurement stored, that one becomes the size.
  data->SetFloat(TEXT("baseSizeCX"), 120.0f);
  data->SetFloat(TEXT("baseSizeCY"), 40.0f);
  EXPECT_TRUE(ConfigureTextSource(element, false));
  EXPECT_EQ(element->GetFloat(TEXT("cx")), 120.0f);
  EXPECT_EQ(element->GetFloat(TEXT("cy")), 40.0f);
}

}  // namespace
}  // namespace source_test
