// Broken scene files, one row each: loading fails with an error that names
// the file and the place of the fault, the loaded tree stays as it was, and
// the file on disk is never written over.
#include <gtest/gtest.h>
#include <obs_host.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>

#include "host/OBSApi.h"

namespace {

struct BrokenScene {
  const char* name;
  std::string contents;
  // Where the error must say the fault is: "line:column" of a syntax
  // fault, the member's path for a value of the wrong type.
  const char* where;
};

void PrintTo(const BrokenScene& row, std::ostream* out) { *out << row.name; }

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

class BrokenSceneTest : public ::testing::TestWithParam<BrokenScene> {
 protected:
  void SetUp() override {
    obs_host::SetLogToStderr(false);
    const char* base = getenv("TMPDIR");
    folder_ = std::string(base && *base ? base : "/tmp") + "/broken-scene-XXXXXX";
    ASSERT_NE(mkdtemp(&folder_[0]), nullptr);
    path_ = folder_ + "/scene.json";
  }
  void TearDown() override {
    unlink(path_.c_str());
    rmdir(folder_.c_str());
  }
  std::string folder_, path_;
};

TEST_P(BrokenSceneTest, ErrorNamesFileAndPlaceAndTheFileStays) {
  const BrokenScene& row = GetParam();
  {
    std::ofstream out(path_, std::ios::binary);
    out << row.contents;
  }
  XConfig config;
  config.GetRootElement()->SetString(u"kept", u"yes");
  EXPECT_FALSE(config.Open(path_.c_str()));
  const std::string error = config.LastError() ? config.LastError() : "";
  EXPECT_NE(error.find(path_), std::string::npos) << error;
  EXPECT_NE(error.find(row.where), std::string::npos) << error;
  EXPECT_NE(config.GetRootElement()->GetString(u"kept"), nullptr);

  EXPECT_FALSE(config.Save());
  EXPECT_EQ(ReadAll(path_), row.contents);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, BrokenSceneTest,
    ::testing::Values(
        BrokenScene{"Truncated", "{\n  \"source\": {\n    \"fontSize\": \"4", ":3:"},
        BrokenScene{"NotJson", "fontSize = 48\n", ":1:"},
        BrokenScene{"Empty", "", ":1:"},
        BrokenScene{"KeyOfTheWrongType", "{\n  \"source\": {\n    \"fontSize\": [48]\n  }\n}\n",
                    "\"source/fontSize\""},
        BrokenScene{"NullValue", "{\n\n  \"innerId\": null\n}\n", "\"innerId\""},
        BrokenScene{"TopLevelArray", "[{\"fontSize\": \"48\"}]", ":1:"}),
    [](const ::testing::TestParamInfo<BrokenScene>& info) {
      return std::string(info.param.name);
    });

}  // namespace
