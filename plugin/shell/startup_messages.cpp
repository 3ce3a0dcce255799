#include "shell/startup_messages.h"

#include "shell/support_group.h"

String StartupMessageText(StartupFailure failure) {
  CTSTR firstLine = nullptr;
  CTSTR secondLine = nullptr;
  switch (failure) {
    case EngineMissing:
      firstLine = TEXT("错误码126，缺少dll，请将插件包中内容（包括1个dll文件和1个目录）全部复制到obs的plugins目录下，不要分开放置。");
      secondLine = TEXT("如需帮助，可加讨论群：");
      break;
    case RuntimeUnavailable:
      firstLine = TEXT("错误码127，无法初始化环境，请检查.net framework 4.0 运行环境是否安装。");
      secondLine = TEXT("如需帮助，可加讨论群：");
      break;
    case RuntimeNotObtained:
    default:
      firstLine = TEXT("错误码128，无法初始化环境，请检查.net framework 4.0 运行环境是否安装。");
      secondLine = TEXT("如果需要帮助，可加讨论群：");
      break;
  }
  String text(firstLine);
  text << TEXT("\r\n") << secondLine << MIRAVO_SUPPORT_GROUP;
  return text;
}

void ShowStartupMessage(StartupFailure failure) {
  String text = StartupMessageText(failure);
  OBSMessageBox(nullptr, text.Array(), nullptr, 0);
}
