// A settings tree and endpoints (window plus registry entry) for the window
// procedure tests, and payload builders for WM_COPYDATA.
#pragma once

#include <gtest/gtest.h>
#include <obs_host.h>
#include <win32_layer.h>

#include <string.h>

#include <string>
#include <utility>
#include <vector>

#include "plugin_helpers.h"

#include "endpoints/instance_registry.h"
#include "endpoints/message_window.h"
#include "shell/module_state.h"

namespace endpoint_test {

using test_support::SendCopyData;
using test_support::Text;

inline std::vector<unsigned char> Utf16Bytes(const std::u16string& text, bool terminated) {
  std::vector<unsigned char> bytes((text.size() + (terminated ? 1 : 0)) * 2, 0);
  if (!text.empty()) memcpy(bytes.data(), text.data(), text.size() * 2);
  return bytes;
}
inline std::vector<unsigned char> Bytes(const std::string& text) {
  return std::vector<unsigned char>(text.begin(), text.end());
}

// Settings element content as (key, value text) pairs in order.
inline std::vector<std::pair<std::u16string, std::u16string>> Items(const XElement* element) {
  std::vector<std::pair<std::u16string, std::u16string>> items;
  for (DWORD index = 0; index < element->NumItems(); ++index) {
    CTSTR key = element->GetItemName(index);
    items.emplace_back(Text(key), Text(element->GetString(key)));
  }
  return items;
}

inline LRESULT SendCopyData(HWND window, ULONG_PTR code, const std::vector<unsigned char>& bytes) {
  return SendCopyData(window, code, bytes.empty() ? nullptr : bytes.data(),
                      static_cast<DWORD>(bytes.size()));
}

// Appends the entry of a window the way the source side does.
inline void AppendEndpoint(HWND window, XElement* data) {
  InstanceEntry entry;
  entry.window = window;
  entry.innerId = SourceIdText(window);
  entry.data = data;
  entry.textChanged = 1;
  PluginGuard guard(PluginLock());
  AppendInstance(entry);
}

inline void SetUsingAscii(int value) {
  PluginGuard guard(PluginLock());
  moduleState.usingAscii = value;
}
inline int UsingAscii() {
  PluginGuard guard(PluginLock());
  return moduleState.usingAscii;
}

class EndpointTest : public ::testing::Test {
 protected:
  void SetUp() override {
    root_ = config_.GetRootElement();
    SetUsingAscii(0);
    obs_host::ClearRecord();
  }
  // The order of unload and module teardown: windows first, then entries.
  void TearDown() override {
    DestroyMessageWindows();
    PluginGuard guard(PluginLock());
    ClearInstances();
  }

  // A new window with its entry; the entry's text starts as "sentinel" and
  // its flag as 0, so an untouched entry can be told from one that got an
  // empty text.
  HWND MakeEndpoint(XElement* data) {
    HWND window = CreateMessageWindow();
    EXPECT_NE(window, nullptr);
    InstanceEntry entry;
    entry.window = window;
    entry.innerId = SourceIdText(window);
    entry.data = data;
    entry.textChanged = 0;
    entry.text = TEXT("sentinel");
    PluginGuard guard(PluginLock());
    AppendInstance(entry);
    return window;
  }
  XElement* NewElement() { return root_->CreateElement(TEXT("data")); }

  InstanceEntry Entry(HWND window) {
    PluginGuard guard(PluginLock());
    InstanceEntry* entry = FindByWindow(window);
    EXPECT_NE(entry, nullptr);
    return entry ? *entry : InstanceEntry();
  }

  XConfig config_;
  XElement* root_ = nullptr;
};

}  // namespace endpoint_test
