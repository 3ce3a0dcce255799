// A loaded plug-in in a temporary install tree with the recording engine,
// GDI+ started, and helpers to read what the engine and the host saw. Used
// by the source and the configure tests.
#pragma once

#include <gtest/gtest.h>
#include <gdiplus.h>
#include <host_compositor.h>
#include <obs_host.h>
#include <win32_layer.h>

#include <memory>
#include <string>
#include <vector>

#include "engine_probe.h"
#include "temp_install_tree.h"

#include "config/settings_schema.h"
#include "endpoints/instance_registry.h"
#include "endpoints/message_window.h"
#include "shell/module_state.h"
#include "shell/plugin_entry.h"
#include "shell/plugin_lock.h"
#include "source/danmu_source.h"
#include "source/text_texture.h"

namespace source_test {

using Commands = std::vector<std::u16string>;

inline std::u16string Text(const String& text) {
  return text.Array() ? std::u16string(text.Array(), text.Length()) : std::u16string();
}
inline std::u16string Text(CTSTR text) { return text ? std::u16string(text) : std::u16string(); }

// The "Set:" payload of an element holding none of the keys, after the id.
inline std::u16string DefaultPayloadTail() {
  return u"{|}宋体{|}-28672{|}56{|}100{|}-16777216{|}0{|}0{|}0{|}0{|}0{|}0{|}0{|}100{|}"
         u"-8355712{|}2{|}{|}$user$:$content${|}缘分弹幕随机上电视啦{|}10{|}3{|}1{|}0{|}0{|}{|}"
         u"0{|}0";
}

// Destroys a source through its deleting destructor, as the host does.
struct SourceDeleter {
  void operator()(ImageSource* source) const { delete source; }
};
using SourcePtr = std::unique_ptr<MiravoQuendoImage, SourceDeleter>;

inline SourcePtr MakeSource(XElement* data) {
  return SourcePtr(static_cast<MiravoQuendoImage*>(CreateDanmuSource(data)));
}

// A plug-in without a runtime until LoadPlugin() is called.
class PluginTest : public ::testing::Test {
 protected:
  explicit PluginTest(test_support::Engine engine = test_support::Engine::Recording)
      : tree_(engine) {}

  void SetUp() override {
    Gdiplus::GdiplusStartupInput input;
    ASSERT_EQ(Gdiplus::GdiplusStartup(&gdiplusToken_, &input, nullptr), Gdiplus::Ok);
    obs_host::SetMessageBoxHandler([](const std::u16string&) {});
    root_ = config_.GetRootElement();
  }

  void TearDown() override {
    // A test's handler may capture its locals, which are gone by now.
    engine_probe::SetHandler(nullptr);
    if (loaded_) UnloadPlugin();
    Gdiplus::GdiplusShutdown(gdiplusToken_);
  }

  // Starts the runtime and forgets what start-up recorded.
  void Load() {
    engine_probe::SetHandler(nullptr);
    ASSERT_TRUE(LoadPlugin());
    loaded_ = true;
    engine_probe::Clear();
    obs_host::ClearRecord();
  }

  XElement* NewElement(CTSTR name = TEXT("source")) { return root_->CreateElement(name); }

  static Commands Sent() { return engine_probe::Commands(); }

  // The id the source's settings hold now.
  static std::u16string InnerId(XElement* data) {
    PluginGuard guard(PluginLock());
    return Text(data->GetString(settings_key::kInnerId, TEXT("")));
  }

  static bool HasLiveEntry(const std::u16string& id) {
    PluginGuard guard(PluginLock());
    const InstanceEntry* entry = FindByInnerId(String(id.c_str()));
    return entry && entry->window;
  }

  static HWND WindowOf(const std::u16string& id) {
    PluginGuard guard(PluginLock());
    const InstanceEntry* entry = FindByInnerId(String(id.c_str()));
    return entry ? entry->window : nullptr;
  }

  // A copy of `from`'s settings in a new element, as a host's copy and paste
  // or a copied scene makes one: "innerId" too.
  XElement* CopyOf(XElement* from) {
    XElement* to = NewElement();
    PluginGuard guard(PluginLock());
    for (DWORD i = 0; i < from->NumItems(); ++i) {
      CTSTR key = from->GetItemName(i);
      to->SetString(key, from->GetString(key, TEXT("")));
    }
    return to;
  }

  static std::u16string CurrentText() {
    PluginGuard guard(PluginLock());
    return Text(currentText);
  }

  // The pixels the renderer makes of `text` with the display fields of
  // `state`; currentText is put back afterwards.
  static std::vector<uint8_t> ReferencePixels(const TextTextureState& state,
                                              const std::u16string& text) {
    TextTextureState reference = state;
    reference.texture = nullptr;
    String saved;
    {
      PluginGuard guard(PluginLock());
      saved = currentText;
      currentText = text.c_str();
    }
    UpdateTexture(reference);
    {
      PluginGuard guard(PluginLock());
      currentText = saved;
    }
    std::vector<uint8_t> pixels = obs_host::TexturePixels(reference.texture);
    delete reference.texture;
    return pixels;
  }

  static std::vector<uint8_t> PixelsOf(const MiravoQuendoImage& source) {
    return obs_host::TexturePixels(source.textState.texture);
  }

  // Delivers a comment to a window as the engine does: UTF-16 with its
  // terminator, code 1.
  static LRESULT SendComment(HWND window, const std::u16string& text) {
    COPYDATASTRUCT payload;
    payload.dwData = 1;
    payload.cbData = static_cast<DWORD>((text.size() + 1) * sizeof(char16_t));
    payload.lpData = const_cast<char16_t*>(text.c_str());
    return SendMessageW(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&payload));
  }

  test_support::TempInstallTree tree_;
  XConfig config_;
  XElement* root_ = nullptr;
  ULONG_PTR gdiplusToken_ = 0;
  bool loaded_ = false;
};

}  // namespace source_test
