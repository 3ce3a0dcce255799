// A clean host record, engine record and runtime-layer controls for every
// test of the shell, and the expected start-up texts.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <obs_host.h>

#include <clr_layer.h>
#include <string>
#include <vector>

#include "engine_probe.h"
#include "shell/support_group.h"
#include "temp_install_tree.h"

class ShellTest : public testing::Test {
 protected:
  void SetUp() override {
    obs_host::ClearRecord();
    obs_host::ClearRegisteredClasses();
    obs_host::SetMessageBoxHandler([](const std::u16string&) {});
    engine_probe::Clear();
    engine_probe::SetHandler(nullptr);
    ClrLayer_Reset();
  }
  void TearDown() override {
    engine_probe::SetHandler(nullptr);
    ClrLayer_Reset();
  }

  static std::vector<std::u16string> MessageTexts() {
    std::vector<std::u16string> texts;
    for (const obs_host::MessageBoxShown& box : obs_host::Recorded().messageBoxes)
      texts.push_back(box.text);
    return texts;
  }
};

inline std::u16string Expected126() {
  return std::u16string(u"错误码126，缺少dll，请将插件包中内容（包括1个dll文件和1个目录）全部复制到obs的plugins目录下，不要分开放置。\r\n如需帮助，可加讨论群：") +
         MIRAVO_SUPPORT_GROUP;
}
inline std::u16string Expected127() {
  return std::u16string(u"错误码127，无法初始化环境，请检查.net framework 4.0 运行环境是否安装。\r\n如需帮助，可加讨论群：") +
         MIRAVO_SUPPORT_GROUP;
}
inline std::u16string Expected128() {
  return std::u16string(u"错误码128，无法初始化环境，请检查.net framework 4.0 运行环境是否安装。\r\n如果需要帮助，可加讨论群：") +
         MIRAVO_SUPPORT_GROUP;
}
