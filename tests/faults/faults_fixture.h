// A loaded plug-in with the recording engine in a temporary install tree,
// GDI+ started and every message box recorded, for the fault and
// hostile-input tables.
#pragma once

#include <gdiplus.h>
#include <gtest/gtest.h>
#include <host_compositor.h>
#include <obs_host.h>
#include <win32_layer.h>

#include <math.h>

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
#include "source/danmu_source.h"

namespace faults_test {

// The largest side of an image the renderer may ask for.
constexpr unsigned kLargestImageSide = 8192;

inline std::u16string Text(CTSTR text) { return text ? std::u16string(text) : std::u16string(); }
inline std::u16string Text(const String& text) {
  return text.Array() ? std::u16string(text.Array(), text.Length()) : std::u16string();
}

inline bool Contains(const std::vector<std::u16string>& lines, const std::u16string& part) {
  for (const std::u16string& line : lines)
    if (line.find(part) != std::u16string::npos) return true;
  return false;
}

inline LRESULT SendCopyData(HWND window, ULONG_PTR code, const void* data, DWORD size) {
  COPYDATASTRUCT payload;
  payload.dwData = code;
  payload.cbData = size;
  payload.lpData = const_cast<void*>(data);
  return SendMessageW(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&payload));
}

inline LRESULT SendWide(HWND window, ULONG_PTR code, const std::u16string& text) {
  return SendCopyData(window, code, text.c_str(),
                      static_cast<DWORD>((text.size() + 1) * sizeof(char16_t)));
}

struct SourceDeleter {
  void operator()(MiravoQuendoImage* source) const { delete source; }
};
using SourcePtr = std::unique_ptr<MiravoQuendoImage, SourceDeleter>;

class LoadedPluginTest : public ::testing::Test {
 protected:
  void SetUp() override {
    obs_host::SetLogToStderr(false);
    obs_host::SetMessageBoxHandler([](const std::u16string&) {});
    Gdiplus::GdiplusStartupInput input;
    ASSERT_EQ(Gdiplus::GdiplusStartup(&gdiplusToken_, &input, nullptr), Gdiplus::Ok);
    engine_probe::SetHandler(nullptr);
    ASSERT_TRUE(LoadPlugin());
    loaded_ = true;
    root_ = config_.GetRootElement();
    obs_host::ClearRecord();
    engine_probe::Clear();
  }

  void TearDown() override {
    if (loaded_) UnloadPlugin();
    Gdiplus::GdiplusShutdown(gdiplusToken_);
  }

  SourcePtr MakeSource(XElement* data) {
    return SourcePtr(static_cast<MiravoQuendoImage*>(CreateDanmuSource(data)));
  }

  static HWND WindowOf(XElement* data) {
    PluginGuard guard(PluginLock());
    const InstanceEntry* entry =
        FindByInnerId(String(data->GetString(settings_key::kInnerId, TEXT(""))));
    return entry ? entry->window : nullptr;
  }

  static std::u16string EntryText(XElement* data) {
    PluginGuard guard(PluginLock());
    const InstanceEntry* entry =
        FindByInnerId(String(data->GetString(settings_key::kInnerId, TEXT(""))));
    return entry ? Text(entry->text) : u"(no entry)";
  }

  // A frame as the host runs it; the size a source reports stays usable.
  static void Frame(MiravoQuendoImage& source) {
    source.PrepareFrame();
    source.Render(Vect2(0.0f, 0.0f), Vect2(320.0f, 180.0f));
    Vect2 size = source.GetSize();
    EXPECT_TRUE(isfinite(size.x) && size.x > 0.0f) << size.x;
    EXPECT_TRUE(isfinite(size.y) && size.y > 0.0f) << size.y;
  }

  // Every texture asked for since the last ClearRecord is within bounds.
  static void ExpectBoundedTextures() {
    for (const obs_host::TextureCreated& made : obs_host::Recorded().texturesCreated) {
      EXPECT_GT(made.width, 0u);
      EXPECT_GT(made.height, 0u);
      EXPECT_LE(made.width, kLargestImageSide);
      EXPECT_LE(made.height, kLargestImageSide);
    }
  }

  test_support::TempInstallTree tree_;
  XConfig config_;
  XElement* root_ = nullptr;
  ULONG_PTR gdiplusToken_ = 0;
  bool loaded_ = false;
};

}  // namespace faults_test
