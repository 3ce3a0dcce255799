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
#include "loaded_plugin.h"
#include "plugin_helpers.h"

#include "config/settings_schema.h"
#include "endpoints/instance_registry.h"
#include "endpoints/message_window.h"
#include "shell/module_state.h"
#include "shell/plugin_entry.h"
#include "source/danmu_source.h"

namespace faults_test {

// The largest side of an image the renderer may ask for.
constexpr unsigned kLargestImageSide = 8192;

using test_support::EntryText;
using test_support::MakeSource;
using test_support::SendCopyData;
using test_support::SendWide;
using test_support::SourcePtr;
using test_support::Text;
using test_support::WindowOf;

inline bool Contains(const std::vector<std::u16string>& lines, const std::u16string& part) {
  for (const std::u16string& line : lines)
    if (line.find(part) != std::u16string::npos) return true;
  return false;
}

class LoadedPluginTest : public ::testing::Test {
 protected:
  void SetUp() override {
    obs_host::SetLogToStderr(false);
    ASSERT_TRUE(plugin_.GdiplusStarted());
    ASSERT_TRUE(plugin_.Load());
    root_ = config_.GetRootElement();
    obs_host::ClearRecord();
    engine_probe::Clear();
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

  // Declared first: the settings outlive the plug-in's unload.
  XConfig config_;
  test_support::LoadedPlugin plugin_;
  XElement* root_ = nullptr;
};

}  // namespace faults_test
