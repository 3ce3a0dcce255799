#include <stdint.h>

#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "host_compositor.h"
#include "host_null.h"
#include "obs_host.h"

namespace {

// Installing routes GS, log lines and message boxes together; removing puts
// every output back on the compositor and the core's own.
TEST(BackendTest, InstallRoutesEveryOutputAndRemoveRestoresTheCompositor) {
  obs_host::SetLogToStderr(false);
  ASSERT_EQ(GS, obs_host::CompositorGraphics());
  ASSERT_EQ(obs_host::BackendName(), "compositor");

  std::vector<std::string> lines;
  std::vector<std::u16string> boxes;
  obs_host::Backend backend = obs_host::NullBackend();
  backend.logLine = [&](const std::string& line) { lines.push_back(line); };
  backend.messageBox = [&](const std::u16string& text) { boxes.push_back(text); };
  obs_host::InstallBackend(backend);
  EXPECT_EQ(obs_host::BackendName(), "null");
  EXPECT_NE(GS, obs_host::CompositorGraphics());

  obs_host::ClearCanvas(0xFF102030u);
  obs_host::ClearRecord();
  const int64_t liveBefore = obs_host::LiveTextureCount();
  std::vector<uint8_t> white(4 * 3 * 4, 0xFF);
  std::unique_ptr<Texture> texture(GS->CreateTexture(4, 3, GS_BGRA, white.data(), FALSE, TRUE));
  ASSERT_NE(texture, nullptr);
  EXPECT_EQ(texture->Width(), 4u);
  EXPECT_EQ(texture->Height(), 3u);
  texture->SetImage(white.data(), GS_IMAGEFORMAT_BGRA, 16);
  GS->DrawSprite(texture.get(), 0xFFFFFFFFu, 0, 0, 4, 3);
  EXPECT_EQ(GS->CreateTexture(0, 3, GS_BGRA, nullptr, FALSE, FALSE), nullptr);
  // Nothing of the compositor's was touched.
  EXPECT_EQ(obs_host::CanvasPixel(1, 1), 0xFF102030u);
  EXPECT_EQ(obs_host::LiveTextureCount(), liveBefore);
  EXPECT_EQ(obs_host::Recorded().counts.spritesDrawn, 0u);
  texture.reset();

  Log(u"through the backend");
  OBSMessageBox(nullptr, u"box", nullptr, 0);
  EXPECT_EQ(lines, (std::vector<std::string>{"through the backend", "message box: box"}));
  EXPECT_EQ(boxes, (std::vector<std::u16string>{u"box"}));

  obs_host::RemoveBackend();
  EXPECT_EQ(GS, obs_host::CompositorGraphics());
  EXPECT_EQ(obs_host::BackendName(), "compositor");
  Log(u"after removal");
  OBSMessageBox(nullptr, u"after removal", nullptr, 0);
  EXPECT_EQ(lines.size(), 2u);
  EXPECT_EQ(boxes.size(), 1u);
}

}  // namespace
