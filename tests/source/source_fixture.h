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
#include "loaded_plugin.h"
#include "plugin_helpers.h"
#include "temp_install_tree.h"

#include "config/settings_schema.h"
#include "endpoints/instance_registry.h"
#include "endpoints/message_window.h"
#include "shell/module_state.h"
#include "shell/plugin_entry.h"
#include "source/danmu_source.h"
#include "source/text_texture.h"

namespace source_test {

using Commands = std::vector<std::u16string>;
using test_support::MakeSource;
using test_support::SourcePtr;
using test_support::Text;

// The "Set:" payload of an element holding none of the keys, after the id.
inline std::u16string DefaultPayloadTail() {
  return u"{|}宋体{|}-28672{|}56{|}100{|}-16777216{|}0{|}0{|}0{|}0{|}0{|}0{|}0{|}100{|}"
         u"-8355712{|}2{|}{|}$user$:$content${|}缘分弹幕随机上电视啦{|}10{|}3{|}1{|}0{|}0{|}{|}"
         u"0{|}0";
}

// A plug-in without a runtime until LoadPlugin() is called.
class PluginTest : public ::testing::Test {
 protected:
  explicit PluginTest(test_support::Engine engine = test_support::Engine::Recording)
      : plugin_(engine) {}

  void SetUp() override {
    ASSERT_TRUE(plugin_.GdiplusStarted());
    root_ = config_.GetRootElement();
  }

  // Starts the runtime and forgets what start-up recorded.
  void Load() {
    ASSERT_TRUE(plugin_.Load());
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
    return Text(moduleState.currentText);
  }

  // The pixels the renderer makes of `text` with the display fields of
  // `state`.
  static std::vector<uint8_t> ReferencePixels(const TextTextureState& state,
                                              const std::u16string& text) {
    TextTextureState reference = state;
    reference.texture = nullptr;
    UpdateTexture(reference, String(text.c_str()));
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
    return test_support::SendWide(window, 1, text);
  }

  // Declared first: the settings outlive the plug-in's unload.
  XConfig config_;
  test_support::LoadedPlugin plugin_;
  XElement* root_ = nullptr;
};

}  // namespace source_test
