// The harness on Windows, run under Wine by scripts/check-obs-windows:
// libobs on the display the process was given (WGL through Wine's X11
// driver, llvmpipe), in OBS's bin\64bit as OBS for Windows runs, and the
// package where its installer put it
// (%ProgramData%\obs-studio\plugins\miravo-danmu), found the way OBS's
// frontend finds plug-ins: obs_add_module_path with the ProgramData
// layout's %module% paths, then only our module opened. The stage arranges
// the installed folder between runs, so nothing here copies it.
#include <windows.h>

#include <string.h>
#include <wchar.h>

#include <stdexcept>
#include <string>

#include <obs-module.h>
#include <util/bmem.h>
#include <util/platform.h>

#include "obs_harness.h"

namespace obs_test {
namespace {

std::string ProgramData() {
  const wchar_t* folder = _wgetenv(L"ProgramData");
  if (!folder || !*folder) throw std::runtime_error("ProgramData is not set");
  char* utf8 = nullptr;
  os_wcs_to_utf8_ptr(folder, 0, &utf8);
  std::string path = utf8 ? utf8 : "";
  bfree(utf8);
  for (char& c : path)
    if (c == '\\') c = '/';
  return path;
}

bool IsOurs(HWND window) {
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  if (process != GetCurrentProcessId()) return false;
  wchar_t name[256] = {};
  GetClassNameW(window, name, 256);
  if (wcscmp(name, L"MiravoQuendo Message-Only-Window") == 0 ||
      wcscmp(name, L"MiravoDanmuBridge") == 0)
    return true;
  wchar_t title[256] = {};
  GetWindowTextW(window, title, 256);
  return wcscmp(title, L"Miravo随机弹幕") == 0;
}

BOOL CALLBACK CountOurs(HWND window, LPARAM count) {
  if (IsOurs(window)) ++*reinterpret_cast<int*>(count);
  return TRUE;
}

}  // namespace

ObsProcess::ObsProcess(FolderCopy copy, const char* locale) {
  if (copy != FolderCopy::kComplete)
    throw std::runtime_error("on Windows the stage arranges the installed folder");
  folder = ProgramData() + "/obs-studio/plugins/miravo-danmu";
  StartLibobs(locale);
  started = true;
}

ObsProcess::~ObsProcess() { Shutdown(); }

void ObsProcess::Shutdown() {
  if (started) obs_shutdown();
  started = false;
}

std::string ObsProcess::ModulePath() const { return folder + "/bin/64bit/miravo-danmu.dll"; }

bool ObsProcess::LoadModule() {
  const std::string plugins = ProgramData() + "/obs-studio/plugins/%module%";
  obs_add_module_path((plugins + "/bin/64bit").c_str(), (plugins + "/data").c_str());
  struct Found {
    obs_module_t* module = nullptr;
    bool opened = false;
  } found;
  obs_find_modules2(
      [](void* param, const obs_module_info2* info) {
        if (strcmp(info->name, "miravo-danmu") != 0) return;
        auto* f = static_cast<Found*>(param);
        f->opened = obs_open_module(&f->module, info->bin_path, info->data_path) == MODULE_SUCCESS;
      },
      &found);
  return found.opened && obs_init_module(found.module);
}

int ObsProcess::LiveWindows() {
  int count = 0;
  EnumWindows(CountOurs, reinterpret_cast<LPARAM>(&count));
  // Message-only windows are not top-level windows.
  for (HWND window = FindWindowExW(HWND_MESSAGE, nullptr, nullptr, nullptr); window;
       window = FindWindowExW(HWND_MESSAGE, window, nullptr, nullptr))
    CountOurs(window, reinterpret_cast<LPARAM>(&count));
  return count;
}

}  // namespace obs_test
