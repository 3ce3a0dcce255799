// Settings no sound configuration holds, as a scene file can carry them:
// each row is one key with one bad value. The source must be made, begin
// its scene, draw frames and reload its settings without a crash or hang,
// ask only for images of a usable size, report a usable size, leave the bad
// value where it was (no lost setting), and the scene must still save and
// load.
#include <stdio.h>

#include "faults_fixture.h"

namespace faults_test {
namespace {

struct BadSetting {
  const char* name;
  const char16_t* key;
  std::u16string value;
  // False for a key the plug-in itself writes when the scene begins (the
  // measured base size): the bad value must then be replaced by a usable one.
  bool kept = true;
};

void PrintTo(const BadSetting& row, std::ostream* out) { *out << row.name; }

class HostileSettingsTest : public LoadedPluginTest,
                            public ::testing::WithParamInterface<BadSetting> {};

TEST_P(HostileSettingsTest, SourceRunsAndTheSettingSurvives) {
  const BadSetting& row = GetParam();
  XElement* data = root_->CreateElement(TEXT("source"))->CreateElement(TEXT("data"));
  data->SetString(row.key, row.value.c_str());

  SourcePtr source = MakeSource(data);
  ASSERT_NE(source, nullptr);
  source->SceneBegin();
  ASSERT_NE(WindowOf(data), nullptr);
  EXPECT_EQ(SendWide(WindowOf(data), CopyDataText, u"弹幕 text"), 0);
  Frame(*source);
  Frame(*source);
  source->ReloadSettings();
  Frame(*source);
  source->SceneEnd();
  ExpectBoundedTextures();

  const std::u16string after = Text(data->GetString(row.key));
  if (row.kept) {
    EXPECT_EQ(after, row.value) << "the setting was lost or rewritten";
  } else {
    float measured = data->GetFloat(row.key, -1.0f);
    EXPECT_TRUE(isfinite(measured) && measured > 0.0f) << "left as " << obs_host::ToUtf8(after);
  }

  // The scene with the bad value saves and loads again.
  std::string path = plugin_.Tree().Path() + "/scene.json";
  config_.SetPath(path.c_str());
  ASSERT_TRUE(config_.Save()) << config_.LastError();
  XConfig again;
  ASSERT_TRUE(again.Open(path.c_str())) << again.LastError();
  XElement* reloaded = again.GetRootElement()->GetElement(TEXT("source"))->GetElement(TEXT("data"));
  ASSERT_NE(reloaded, nullptr);
  EXPECT_EQ(Text(reloaded->GetString(row.key)), after);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, HostileSettingsTest,
    ::testing::Values(
        BadSetting{"FontSizeZero", u"fontSize", u"0"},
        BadSetting{"FontSizeNegative", u"fontSize", u"-1"},
        BadSetting{"FontSizeHuge", u"fontSize", u"100000"},
        BadSetting{"FontSizeNotANumber", u"fontSize", u"forty"},
        BadSetting{"OutlineSizeNan", u"outlineSize", u"nan"},
        BadSetting{"OutlineSizeInf", u"outlineSize", u"inf"},
        BadSetting{"OutlineSizeNegative", u"outlineSize", u"-5"},
        BadSetting{"OutlineSizeHuge", u"outlineSize", u"1e30"},
        BadSetting{"TextOpacityBelowZero", u"textOpacity", u"-50"},
        BadSetting{"TextOpacityAboveFull", u"textOpacity", u"300"},
        BadSetting{"OutlineOpacityBelowZero", u"outlineOpacity", u"-50"},
        BadSetting{"BackgroundOpacityAboveFull", u"backgroundOpacity", u"300"},
        BadSetting{"ColorBeyond32Bits", u"color", u"4294967296"},
        BadSetting{"OutlineColorBeyond32Bits", u"outlineColor", u"99999999999999"},
        BadSetting{"BackgroundColorNegativeHuge", u"backgroundColor", u"-99999999999"},
        BadSetting{"BoldNotANumber", u"bold", u"yes"},
        BadSetting{"OutlineNotANumber", u"outline", u"1x"},
        BadSetting{"FontEmpty", u"font", u""},
        BadSetting{"FontTwoHundredCharacters", u"font", std::u16string(200, u'字')},
        BadSetting{"RoomNameParent", u"room_name", u"../../etc/passwd"},
        BadSetting{"RoomNameAbsolute", u"room_name", u"/tmp/room"},
        BadSetting{"BaseSizeNan", u"baseSizeCX", u"nan", false},
        BadSetting{"BaseSizeNegative", u"baseSizeCY", u"-100", false}),
    [](const ::testing::TestParamInfo<BadSetting>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace faults_test
