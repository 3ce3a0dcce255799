#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "obs_host.h"
#include "test_text.h"

namespace {

class SceneFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    obs_host::SetLogToStderr(false);
    char pattern[] = "/tmp/host-scene-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir = pattern;
  }
  void TearDown() override {
    std::string command = "rm -rf '" + dir + "'";
    ASSERT_EQ(system(command.c_str()), 0);
  }
  std::string PathOf(const std::string& name) { return dir + "/" + name; }
  void Write(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
  }
  std::string Read(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  std::vector<std::string> Files() {
    std::vector<std::string> names;
    DIR* d = opendir(dir.c_str());
    while (dirent* e = readdir(d))
      if (std::string(e->d_name) != "." && std::string(e->d_name) != "..")
        names.push_back(e->d_name);
    closedir(d);
    return names;
  }
  std::string dir;
};

const char kScene[] =
    "{\n"
    "  \"name\": \"\xE5\xBC\xB9\xE5\xB9\x95 scene\",\n"
    "  \"sources\": {\n"
    "    \"source\": {\n"
    "      \"class\": \"Miravo\",\n"
    "      \"data\": {\n"
    "        \"fontSize\": 56,\n"
    "        \"color\": 4294901760,\n"
    "        \"scale\": 1.50,\n"
    "        \"bold\": true,\n"
    "        \"text\": \"a\\\"b\\n\\u0001\"\n"
    "      },\n"
    "      \"cx\": \"200\"\n"
    "    },\n"
    "    \"source\": {}\n"
    "  },\n"
    "  \"z\": \"last\"\n"
    "}\n";

TEST_F(SceneFileTest, LoadsTypesAndSavesInTheSameOrder) {
  std::string path = PathOf("scene.json");
  Write(path, kScene);
  XConfig config;
  ASSERT_TRUE(config.Open(path.c_str())) << config.LastError();
  XElement* root = config.GetRootElement();
  XElement* sources = root->GetElement(u"sources");
  ASSERT_NE(sources, nullptr);
  ASSERT_EQ(sources->NumElements(), 2u);  // repeated names stay two elements
  XElement* data = sources->GetElement(u"source")->GetElement(u"data");
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(data->GetInt(u"fontSize"), 56);
  EXPECT_EQ(U8(data->GetString(u"fontSize")), "56");
  EXPECT_EQ(data->GetInt(u"color"), -65536);
  EXPECT_EQ(U8(data->GetString(u"scale")), "1.50");  // a number keeps its text
  EXPECT_EQ(U8(data->GetString(u"bold")), "true");
  EXPECT_EQ(std::u16string(data->GetString(u"text")), u"a\"b\n\u0001");
  EXPECT_EQ(U8(root->GetString(u"name")), "弹幕 scene");

  ASSERT_TRUE(config.Save()) << config.LastError();
  std::string saved = Read(path);
  // Numbers come back as text; everything else, order included, as written.
  std::string expected = kScene;
  for (auto [from, to] : std::vector<std::pair<std::string, std::string>>{
           {"56", "\"56\""}, {"4294901760", "\"4294901760\""}, {"1.50", "\"1.50\""},
           {"true", "\"true\""}}) {
    size_t at = expected.find(": " + from);
    ASSERT_NE(at, std::string::npos) << from;
    expected.replace(at + 2, from.size(), to);
  }
  EXPECT_EQ(saved, expected);
  EXPECT_EQ(Files(), std::vector<std::string>{"scene.json"});  // no temporary left

  XConfig again;
  ASSERT_TRUE(again.Open(path.c_str())) << again.LastError();
  ASSERT_TRUE(again.Save());
  EXPECT_EQ(Read(path), expected);
}

TEST_F(SceneFileTest, BadFilesFailWithFileAndPositionAndAreNotOverwritten) {
  struct Case {
    const char* content;
    const char* where;  // expected in the error after the file name
  } cases[] = {
      {"{\"a\": \"b\"", ":1:10"},                  // truncated
      {"{\n  \"a\": \"b\",\n  oops\n}", ":3:3"},   // not JSON
      {"", ":1:1"},
      {"{\"a\": \"\xFF\"}", ":1:"},                 // not UTF-8
      {"[1, 2]", "top level"},
      {"\"text\"", "top level"},
      {"{} {}", ":1:4"},
      {"{\"a\": [1]}", "\"a\""},
      {"{\"s\": {\"t\": null}}", "\"s/t\""},
      {"{\"s\": {\"u\": {}, \"t\": [{}]}}", "\"s/t\""},
      // The host's texts end at a NUL: "demo\u0000x" would be "demo".
      {"{\"s\": {\"room_name\": \"demo\\u0000x\"}}", "\"s/room_name\" holds a NUL"},
      {"{\"s\": {\"a\\u0000b\": \"v\"}}", "\"s/a\\u0000b\" holds a NUL"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.content);
    std::string path = PathOf("bad.json");
    Write(path, c.content);
    XConfig config;
    config.GetRootElement()->SetString(u"kept", u"yes");
    EXPECT_FALSE(config.Open(path.c_str()));
    std::string error = config.LastError();
    EXPECT_NE(error.find(path), std::string::npos) << error;
    EXPECT_NE(error.find(c.where), std::string::npos) << error;
    // The root stays as it was, and the file cannot be saved over.
    EXPECT_EQ(U8(config.GetRootElement()->GetString(u"kept")), "yes");
    EXPECT_EQ(config.GetRootElement()->NumElements(), 0u);
    EXPECT_FALSE(config.Save());
    EXPECT_EQ(Read(path), c.content);
    EXPECT_EQ(Files(), std::vector<std::string>{"bad.json"});
  }
}

TEST_F(SceneFileTest, DeepNestingIsRefused) {
  std::string text;
  for (int i = 0; i < 5000; ++i) text += "{\"e\":";
  text += "{}";
  for (int i = 0; i < 5000; ++i) text += "}";
  std::string path = PathOf("deep.json");
  Write(path, text);
  XConfig config;
  EXPECT_FALSE(config.Open(path.c_str()));
  EXPECT_NE(std::string(config.LastError()).find(path), std::string::npos);
}

TEST_F(SceneFileTest, MissingFileFailsButMayBeCreated) {
  std::string path = PathOf("new.json");
  XConfig config;
  EXPECT_FALSE(config.Open(path.c_str()));
  EXPECT_NE(std::string(config.LastError()).find(path), std::string::npos);
  config.GetRootElement()->SetString(u"k", u"v");
  ASSERT_TRUE(config.Save()) << config.LastError();
  EXPECT_EQ(Read(path), "{\n  \"k\": \"v\"\n}\n");
}

TEST_F(SceneFileTest, FailedSaveLeavesNoTemporaryAndKeepsTheTarget) {
  // The target is a directory: the final rename fails.
  std::string path = PathOf("taken");
  ASSERT_EQ(mkdir(path.c_str(), 0755), 0);
  Write(path + "/inside", "keep");
  XConfig config;
  config.SetPath(path.c_str());
  config.GetRootElement()->SetString(u"k", u"v");
  EXPECT_FALSE(config.Save());
  EXPECT_NE(std::string(config.LastError()).find(path), std::string::npos);
  EXPECT_EQ(Files(), std::vector<std::string>{"taken"});
  EXPECT_EQ(Read(path + "/inside"), "keep");

  XConfig nowhere;
  std::string missingDir = PathOf("no/such/dir.json");
  nowhere.SetPath(missingDir.c_str());
  EXPECT_FALSE(nowhere.Save());

  XConfig unnamed;
  EXPECT_FALSE(unnamed.Save());
  EXPECT_FALSE(unnamed.Open(nullptr));
}

TEST_F(SceneFileTest, OpenRemovesOnlyTheStaleTemporariesOfItsOwnSaves) {
  const std::string path = PathOf("scene.json");
  Write(path, "{\"k\": \"v\"}");
  struct Case {
    const char* name;
    bool removed;
  } cases[] = {
      {"scene.json.tmp-Ab12Zy", true},   // what a killed save leaves
      {"scene.json.tmp-000000", true},
      {"scene.json.tmp-Ab12Z", false},   // not six characters
      {"scene.json.tmp-Ab12Zyx", false},
      {"scene.json.tmp-Ab-2Zy", false},  // not letters and digits
      {"scene.json.tmp-", false},
      {"scene.json.bak", false},
      {"other.json.tmp-Ab12Zy", false},  // another file's
      {"xscene.json.tmp-Ab12Zy", false},
      {"scene.json.tmp-Held99", false},  // a save in progress holds it
  };
  for (const Case& c : cases) Write(PathOf(c.name), "partial");
  ASSERT_EQ(mkdir(PathOf("scene.json.tmp-Dir123").c_str(), 0755), 0);  // not a file
  ASSERT_EQ(symlink(path.c_str(), PathOf("scene.json.tmp-Lnk123").c_str()), 0);
  const int held = open(PathOf("scene.json.tmp-Held99").c_str(), O_RDONLY);
  ASSERT_GE(held, 0);
  ASSERT_EQ(flock(held, LOCK_EX), 0);

  XConfig config;
  ASSERT_TRUE(config.Open(path.c_str())) << config.LastError();
  close(held);
  for (const Case& c : cases) {
    EXPECT_EQ(access(PathOf(c.name).c_str(), F_OK) != 0, c.removed) << c.name;
  }
  struct stat st;
  EXPECT_EQ(stat(PathOf("scene.json.tmp-Dir123").c_str(), &st), 0);
  EXPECT_EQ(lstat(PathOf("scene.json.tmp-Lnk123").c_str(), &st), 0);
  EXPECT_EQ(Read(path), "{\"k\": \"v\"}");

  // A save makes, and so sweeps past, only its own temporary.
  config.GetRootElement()->SetString(u"k", u"w");
  ASSERT_TRUE(config.Save()) << config.LastError();
  EXPECT_EQ(Files().size(), std::size(cases) - 2 + 3);
}

TEST_F(SceneFileTest, LoneSurrogatesAreSavedAsReplacementCharacters) {
  std::string path = PathOf("s.json");
  XConfig config;
  config.SetPath(path.c_str());
  const char16_t text[] = {u'a', 0xD800, u'b', 0xDC00, 0};
  config.GetRootElement()->SetString(u"t", text);
  config.GetRootElement()->SetString(text, u"key");
  ASSERT_TRUE(config.Save());
  EXPECT_EQ(Read(path),
            "{\n  \"t\": \"a\xEF\xBF\xBD" "b\xEF\xBF\xBD\",\n"
            "  \"a\xEF\xBF\xBD" "b\xEF\xBF\xBD\": \"key\"\n}\n");
  XConfig back;
  EXPECT_TRUE(back.Open(path.c_str())) << back.LastError();
}

}  // namespace
