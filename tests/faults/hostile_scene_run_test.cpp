// The headless host runs a whole scene of sources with hostile settings to
// its end: exit status 0, and the scene it saves back loads again with every
// source and every bad value still in it.
#include <gtest/gtest.h>
#include <obs_host.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "host/OBSApi.h"
#include "temp_install_tree.h"

namespace {

const std::vector<std::pair<std::string, std::string>> kBadSettings = {
    {"fontSize", "0"},           {"fontSize", "-1"},        {"fontSize", "100000"},
    {"fontSize", "abc"},         {"outlineSize", "nan"},    {"outlineSize", "inf"},
    {"outlineSize", "-5"},       {"outlineSize", "1e30"},   {"textOpacity", "-50"},
    {"outlineOpacity", "300"},   {"backgroundOpacity", "300"},
    {"color", "4294967296"},     {"outlineColor", "99999999999999"},
    {"font", ""},                {"font", std::string(200, 'F')},
    {"room_name", "../../../etc/passwd"}, {"room_name", "/etc/passwd"},
};

std::string SceneHostPath() {
  // run/plugins/MiravoQuendo.so -> run/scene-host
  std::string module = test_support::PluginModulePath();
  std::string run = module.substr(0, module.rfind("/plugins/"));
  return run + "/scene-host";
}

TEST(HostileSceneRun, RunsToTheEndAndSavesAValidScene) {
  test_support::TempInstallTree tree(test_support::Engine::Managed);
  obs_host::SetLogToStderr(false);
  std::string scene = tree.Path() + "/hostile.json";
  {
    std::ofstream out(scene);
    out << "{\"canvas\": {\"width\": \"320\", \"height\": \"180\"}, \"sources\": {";
    for (size_t i = 0; i < kBadSettings.size(); ++i) {
      out << (i ? "," : "") << "\"s" << i << "\": {\"class\": \"Miravo随机弹幕\", \"data\": {"
          << "\"room_name\": \"demo\", \"show_second\": \"1\", \"outline\": \"1\", "
          << "\"fontSize\": \"24\", \"" << kBadSettings[i].first << "\": \""
          << kBadSettings[i].second << "\"}}";
    }
    out << "}}\n";
  }
  std::string command = "'" + SceneHostPath() + "' --scene '" + scene + "' --frames 8 --fps 1000" +
                        " --out '" + tree.Path() + "/out' > '" + tree.Path() + "/run.log' 2>&1";
  int status = system(command.c_str());
  ASSERT_TRUE(WIFEXITED(status)) << "scene-host did not exit";
  EXPECT_EQ(WEXITSTATUS(status), 0);

  XConfig saved;
  ASSERT_TRUE(saved.Open(scene.c_str())) << saved.LastError();
  XElement* sources = saved.GetRootElement()->GetElement(TEXT("sources"));
  ASSERT_NE(sources, nullptr);
  ASSERT_EQ(sources->NumElements(), kBadSettings.size());
  for (size_t i = 0; i < kBadSettings.size(); ++i) {
    XElement* data = sources->GetElementByID(static_cast<DWORD>(i))->GetElement(TEXT("data"));
    ASSERT_NE(data, nullptr) << i;
    String key(kBadSettings[i].first.c_str());
    CTSTR value = data->GetString(key.Array());
    ASSERT_NE(value, nullptr) << kBadSettings[i].first;
    EXPECT_EQ(obs_host::ToUtf8(value), kBadSettings[i].second) << "source " << i;
  }
}

}  // namespace
