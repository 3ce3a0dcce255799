// Drives the managed engine the way the plug-in does: through the runtime
// layer's hosting interfaces (CLRCreateInstance, GetRuntime, GetInterface,
// Start, ExecuteInDefaultAppDomain on .\plugins\MiravoQuendo\Quendo.dll)
// in a temporary install tree with a rooms folder, with windows of this
// thread whose procedure records what arrives while the test pumps.
#pragma once

#include <windows.h>
#include <win32_layer.h>

#include <gtest/gtest.h>
#include <metahost.h>

#include <stdint.h>

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "temp_install_tree.h"

namespace engine_test {

// The process's started runtime host, obtained once as the plug-in does
// and released at exit.
ICLRRuntimeHost* RuntimeHost();

struct Received {
  HWND window;
  UINT message;        // WM_COPYDATA, 1029 or 1030
  ULONG_PTR code;      // dwData of WM_COPYDATA
  std::string bytes;   // the payload as sent, terminator included
  // The payload as text: UTF-16 or, when sent in ASCII mode, CP_ACP.
  std::u16string Text(bool ansi = false) const;
};

// Settings payload fields by name, the others at the plug-in's defaults.
std::u16string SetCommand(int32_t id, const std::map<std::string, std::u16string>& fields = {});

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  int32_t Command(const std::u16string& text);
  // The runtime's status of the last Command.
  HRESULT LastStatus() const { return lastStatus_; }
  // A window of this thread, announced with "setPlatform:1" and "init:".
  int32_t NewSource(uintptr_t handle = 0);
  // A new source with these settings (see SetCommand), started.
  int32_t StartSource(const std::map<std::string, std::u16string>& fields);
  // The source's shown text number `index` (0 the first), waited for.
  std::u16string ShownText(int32_t id, size_t index);
  // The source's latest shown text so far (empty when none).
  std::u16string LastShown(int32_t id) const;
  // Writes a room file (UTF-8 lines, each ended by "\n").
  void WriteRoom(const std::string& name, const std::vector<std::string>& lines);
  void AppendRoom(const std::string& name, const std::string& line);

  // Takes messages until `done` holds; fails the test after a generous
  // deadline so a missing message cannot hang the suite. Whether it held.
  bool PumpUntil(const std::function<bool()>& done, const char* what);
  // Takes whatever is pending now.
  void Pump();

  // What arrived so far, in order.
  const std::vector<Received>& Messages() const;
  std::vector<Received> MessagesWith(ULONG_PTR code, int32_t id) const;
  std::vector<std::u16string> Texts(ULONG_PTR code, int32_t id, bool ansi = false) const;
  // Log lines (code 200) to any window.
  std::vector<std::string> LogLines() const;
  bool LogHas(const std::string& part) const;
  void ClearMessages();

  std::string dir_;
  std::string roomsDir_;

 private:
  std::unique_ptr<test_support::TempInstallTree> tree_;
  HRESULT lastStatus_ = S_OK;
};

HWND WindowOf(int32_t id);
std::u16string IdText(int32_t id);

}  // namespace engine_test
