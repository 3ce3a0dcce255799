// Sources that carry another source's "innerId", as streamers make them in
// OBS: a restart whose window ids are reused by other sources, a pasted
// (duplicated) source, a copied scene collection loaded while the old one's
// sources still live. Each source must show its own room's comments, keep
// an id of its own, and be configured alone.
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <obs.h>

#include "obs_fixture.h"

using namespace std::chrono_literals;
using obs_test::ClickConfigure;
using obs_test::HasUserValue;
using obs_test::Image;
using obs_test::kLimit;
using obs_test::NewSource;
using obs_test::ObsModuleTest;
using obs_test::ObsProcess;
using obs_test::Setting;
using obs_test::WaitForChild;

namespace {

const char kStyle[] = R"("show_second": 1, "show_size": 1, "fontSize": 40, "font": "Arial")";

std::string OnRoom(const std::string& room) {
  return R"({"room_name": ")" + room + R"(", )" + kStyle + "}";
}

void WriteRooms(ObsProcess& obs) {
  obs.WriteRoom("demo", {"甲\tX 的弹幕"});
  obs.WriteRoom("r2", {"乙\tY 在另一个直播间说的话"});
}

// Waits until every source draws, each something of its own: no two alike,
// and none like `placeholder` (a source on a room without comments).
bool DrawApart(ObsProcess& obs, const std::vector<obs_source_t*>& sources,
               obs_source_t* placeholder) {
  return ObsProcess::WaitUntil(
      [&] {
        std::vector<Image> pictures;
        for (obs_source_t* s : sources) pictures.push_back(obs.Render(s));
        pictures.push_back(obs.Render(placeholder));
        for (size_t i = 0; i < pictures.size(); ++i) {
          if (pictures[i].InkCount() == 0) return false;
          for (size_t j = 0; j < i; ++j)
            if (pictures[i] == pictures[j]) return false;
        }
        return true;
      },
      kLimit);
}

std::string InnerId(obs_source_t* source) { return Setting(source, "innerId"); }

bool WaitBound(obs_source_t* source) {
  return ObsProcess::WaitUntil([&] { return HasUserValue(source, "innerId"); }, kLimit);
}

// A scene named `name` holding `sources`.
obs_scene_t* SceneOf(const char* name, const std::vector<obs_source_t*>& sources) {
  obs_scene_t* scene = obs_scene_create(name);
  for (obs_source_t* s : sources) obs_scene_add(scene, s);
  return scene;
}

void Show(obs_scene_t* scene) { obs_set_output_source(0, scene ? obs_scene_get_source(scene) : nullptr); }

// The first start of the restart story, in a process of its own: scene
// "Scene" with X on room "demo" shown first, then scene "S2" with Y on
// "r2"; the collection is saved to `path` as OBS saves it. 0 when all went
// as planned.
int FirstStart(const std::string& path) {
  ObsProcess obs;
  WriteRooms(obs);
  if (!obs.LoadModule()) return 10;
  obs_source_t* x = NewSource("X", OnRoom("demo"));
  obs_source_t* y = NewSource("Y", OnRoom("r2"));
  obs_scene_t* scene = SceneOf("Scene", {x});
  obs_scene_t* s2 = SceneOf("S2", {y});
  Show(scene);
  if (!WaitBound(x)) return 11;
  Show(s2);
  if (!WaitBound(y)) return 12;
  obs_data_array_t* sources = obs_save_sources();
  obs_data_t* collection = obs_data_create();
  obs_data_set_array(collection, "sources", sources);
  obs_data_set_string(collection, "x_id", InnerId(x).c_str());
  const bool saved = obs_data_save_json(collection, path.c_str());
  obs_data_release(collection);
  obs_data_array_release(sources);
  Show(nullptr);
  obs_scene_release(scene);
  obs_scene_release(s2);
  obs_source_release(x);
  obs_source_release(y);
  obs.Shutdown();
  return saved ? 0 : 13;
}

obs_source_t* Loaded(const char* name) { return obs_get_source_by_name(name); }

}  // namespace

// Quit and start again: OBS opens on S2, so Y binds first and gets the
// window id X had before; then "Scene" is clicked and X, whose saved id now
// names Y's window, must make an endpoint of its own.
TEST(ObsRestartTest, SourcesOfAnEarlierRunShowTheirOwnRoomsWhenIdsAreReused) {
  setenv("QUENDO_TRACE", "1", 1);
  unsetenv("QUENDO_FORM");
  char folder[] = "/tmp/miravo-restart-XXXXXX";
  ASSERT_NE(mkdtemp(folder), nullptr);
  const std::string path = std::string(folder) + "/collection.json";
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) _exit(FirstStart(path));
  ASSERT_EQ(WaitForChild(child, 120s), 0) << "the first start failed";

  ObsProcess obs;
  WriteRooms(obs);
  const std::string form = obs.DataFolder() + "/../form.json";
  std::ofstream(form) << R"({"room_name": "demo", "fontSize": "44"})";
  setenv("QUENDO_FORM", form.c_str(), 1);
  ASSERT_TRUE(obs.LoadModule());
  obs_data_t* collection = obs_data_create_from_json_file(path.c_str());
  ASSERT_NE(collection, nullptr);
  const std::string firstX = obs_data_get_string(collection, "x_id");
  obs_data_array_t* saved = obs_data_get_array(collection, "sources");
  // Kept as OBS's frontend keeps what it loads.
  std::vector<obs_source_t*> kept;
  obs_load_sources(
      saved,
      [](void* into, obs_source_t* source) {
        static_cast<std::vector<obs_source_t*>*>(into)->push_back(obs_source_get_ref(source));
      },
      &kept);
  obs_data_array_release(saved);
  obs_data_release(collection);
  remove(path.c_str());
  rmdir(folder);

  // Released however the test ends, before the process shuts libobs down.
  struct Held {
    std::vector<obs_source_t*> sources;
    ~Held() {
      obs_set_output_source(0, nullptr);
      for (obs_source_t* s : sources) obs_source_release(s);
    }
  } held{kept};
  obs_source_t* x = Loaded("X");
  obs_source_t* y = Loaded("Y");
  obs_source_t* sceneSource = Loaded("Scene");
  obs_source_t* s2Source = Loaded("S2");
  obs_source_t* placeholder = NewSource("placeholder", OnRoom("nobody"));
  for (obs_source_t* s : {x, y, sceneSource, s2Source, placeholder})
    if (s) held.sources.push_back(s);
  ASSERT_TRUE(x && y && sceneSource && s2Source && placeholder);
  EXPECT_EQ(InnerId(x), firstX);

  obs_set_output_source(0, s2Source);
  ASSERT_TRUE(obs.WaitForLog("message 1: 乙:Y 在另一个直播间说的话", kLimit));
  // The story needs the reuse: Y's new window has X's old id.
  ASSERT_TRUE(ObsProcess::WaitUntil([&] { return InnerId(y) == firstX; }, kLimit))
      << InnerId(y) << " vs " << firstX;
  obs_set_output_source(0, sceneSource);
  ASSERT_TRUE(ObsProcess::WaitUntil([&] { return InnerId(x) != firstX; }, kLimit))
      << "X kept the id of Y's window";
  EXPECT_NE(InnerId(x), InnerId(y));
  EXPECT_EQ(InnerId(y), firstX);

  // All shown at once, each draws its own room's comment.
  obs_source_inc_showing(y);
  obs_source_inc_showing(placeholder);
  EXPECT_TRUE(obs.WaitForLog("message 1: 甲:X 的弹幕", kLimit));
  EXPECT_TRUE(DrawApart(obs, {x, y}, placeholder)) << "X and Y do not draw their own comments";

  // Configuring X changes X's settings only.
  const std::string yBefore = obs_test::SettingsJson(y);
  ClickConfigure(x);
  ASSERT_TRUE(obs.WaitForLog("configure \"X\": settings applied", kLimit));
  EXPECT_TRUE(ObsProcess::WaitUntil([&] { return Setting(x, "fontSize") == "int:44"; }, kLimit));
  EXPECT_EQ(obs_test::SettingsJson(y), yBefore);
  EXPECT_EQ(Setting(y, "room_name"), "string:r2");
  obs_source_dec_showing(y);
  obs_source_dec_showing(placeholder);
}

// OBS's Paste (Duplicate) copies the settings, "innerId" too.
TEST_F(ObsModuleTest, ADuplicatedSourceIsASourceOfItsOwn) {
  obs->WriteRoom("alpha", {"甲\t原来的弹幕"});
  obs->WriteRoom("beta", {"乙\t副本配置后的另一个直播间"});
  const std::string form = obs->DataFolder() + "/../form.json";
  std::ofstream(form) << R"({"room_name": "beta"})";
  setenv("QUENDO_FORM", form.c_str(), 1);
  ASSERT_TRUE(obs->LoadModule());
  obs_source_t* original = NewSource("original", OnRoom("alpha"));
  obs_source_t* placeholder = NewSource("placeholder", OnRoom("nobody"));
  obs_scene_t* scene = SceneOf("Scene", {original, placeholder});
  Show(scene);
  ASSERT_TRUE(WaitBound(original));
  const std::string originalId = InnerId(original);

  obs_source_t* copy = obs_source_duplicate(original, "copy", false);
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(InnerId(copy), originalId) << "the paste copies the id";
  obs_sceneitem_t* copyItem = obs_scene_add(scene, copy);
  ASSERT_TRUE(ObsProcess::WaitUntil([&] { return InnerId(copy) != originalId; }, kLimit));
  EXPECT_EQ(InnerId(original), originalId);

  ClickConfigure(copy);
  ASSERT_TRUE(obs->WaitForLog("configure \"copy\": settings applied", kLimit));
  EXPECT_TRUE(ObsProcess::WaitUntil([&] { return Setting(copy, "room_name") == "string:beta"; }, kLimit));
  EXPECT_EQ(Setting(original, "room_name"), "string:alpha") << "configuring the copy changed the original";
  EXPECT_TRUE(obs->WaitForLog("message 1: 乙:副本配置后的另一个直播间", kLimit));
  EXPECT_TRUE(DrawApart(*obs, {original, copy}, placeholder));

  // Removing the copy leaves the original live: its room's next comment
  // still reaches it.
  const Image before = obs->Render(original);
  obs_sceneitem_remove(copyItem);
  obs_source_release(copy);
  obs->WriteRoom("alpha", {"甲\t原来的弹幕", "丙\t删除副本之后的新弹幕，长一些"});
  EXPECT_TRUE(obs->WaitForLog("message 1: 丙:删除副本之后的新弹幕，长一些", kLimit));
  EXPECT_FALSE(obs_test::WaitForPicture(*obs, original, &before) == before)
      << "the original froze when its copy went";

  Show(nullptr);
  obs_scene_release(scene);
  obs_source_release(original);
  obs_source_release(placeholder);
}

// A copy of the scene collection, loaded while the sources of the one it
// was copied from still live (as they do while anything holds them).
TEST_F(ObsModuleTest, ACopiedCollectionsSourcesBindToEndpointsOfTheirOwn) {
  WriteRooms(*obs);
  ASSERT_TRUE(obs->LoadModule());
  obs_source_t* x = NewSource("X", OnRoom("demo"));
  obs_source_t* y = NewSource("Y", OnRoom("r2"));
  obs_source_t* placeholder = NewSource("placeholder", OnRoom("nobody"));
  for (obs_source_t* s : {x, y, placeholder}) obs_source_inc_showing(s);
  ASSERT_TRUE(WaitBound(x) && WaitBound(y));

  // The copy: the same settings under new names.
  std::vector<obs_source_t*> copies;
  for (obs_source_t* s : {x, y}) {
    const std::string name = std::string(obs_source_get_name(s)) + " 2";
    copies.push_back(NewSource(name, obs_test::SettingsJson(s)));
  }
  EXPECT_EQ(InnerId(copies[0]), InnerId(x));
  for (obs_source_t* s : copies) obs_source_inc_showing(s);
  ASSERT_TRUE(ObsProcess::WaitUntil(
      [&] { return InnerId(copies[0]) != InnerId(x) && InnerId(copies[1]) != InnerId(y); }, kLimit));
  const std::vector<std::string> ids = {InnerId(x), InnerId(y), InnerId(copies[0]), InnerId(copies[1])};
  for (size_t i = 0; i < ids.size(); ++i)
    for (size_t j = 0; j < i; ++j) EXPECT_NE(ids[i], ids[j]);

  // The old collection goes; the copy's sources go on with their own rooms.
  for (obs_source_t* s : {x, y}) {
    obs_source_dec_showing(s);
    obs_source_release(s);
  }
  EXPECT_TRUE(ObsProcess::WaitUntil([&] { return obs->LogHas("command: stop:" + ids[1].substr(7)); }, kLimit));
  const Image y2Before = obs->Render(copies[1]);
  obs->WriteRoom("r2", {"乙\tY 在另一个直播间说的话", "丁\t旧集合关闭之后的新弹幕"});
  EXPECT_TRUE(obs->WaitForLog("message 1: 丁:旧集合关闭之后的新弹幕", kLimit));
  EXPECT_FALSE(obs_test::WaitForPicture(*obs, copies[1], &y2Before) == y2Before);
  EXPECT_TRUE(DrawApart(*obs, copies, placeholder));

  for (obs_source_t* s : {copies[0], copies[1], placeholder}) {
    obs_source_dec_showing(s);
    obs_source_release(s);
  }
}
