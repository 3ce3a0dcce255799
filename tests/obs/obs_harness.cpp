#include "obs_harness.h"

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <filesystem>
#include <fstream>
#include <mutex>
#include <stdexcept>
#include <thread>

#include <obs-module.h>

namespace fs = std::filesystem;

namespace obs_test {
namespace {

std::mutex logMutex;
std::vector<std::string> logLines;

void LogHandler(int level, const char* format, va_list args, void*) {
  char buffer[8192];
  vsnprintf(buffer, sizeof buffer, format, args);
  std::lock_guard<std::mutex> lock(logMutex);
  logLines.emplace_back(buffer);
  if (getenv("MIRAVO_OBS_TEST_LOG")) fprintf(stderr, "[%d] %s\n", level, buffer);
}

}  // namespace

obs_source_t* NewSource(const std::string& name, const std::string& json) {
  obs_data_t* settings = obs_data_create_from_json(json.c_str());
  obs_source_t* source = obs_source_create("miravo_danmu", name.c_str(), settings, nullptr);
  obs_data_release(settings);
  return source;
}

void ClickConfigure(obs_source_t* source) {
  obs_properties_t* props = obs_source_properties(source);
  obs_property_button_clicked(obs_properties_get(props, "configure"), source);
  obs_properties_destroy(props);
}

std::string Setting(obs_source_t* source, const char* key) {
  obs_data_t* settings = obs_source_get_settings(source);
  obs_data_item_t* item = obs_data_item_byname(settings, key);
  std::string out = "missing";
  if (item) {
    switch (obs_data_item_gettype(item)) {
      case OBS_DATA_STRING:
        out = std::string("string:") + obs_data_item_get_string(item);
        break;
      case OBS_DATA_NUMBER:
        out = obs_data_item_numtype(item) == OBS_DATA_NUM_INT
                  ? "int:" + std::to_string(obs_data_item_get_int(item))
                  : "double:" + std::to_string(obs_data_item_get_double(item));
        break;
      default:
        out = "other";
    }
  }
  obs_data_item_release(&item);
  obs_data_release(settings);
  return out;
}

size_t Image::InkCount() const {
  size_t n = 0;
  for (size_t i = 3; i < bgra.size(); i += 4)
    if (bgra[i] != 0) ++n;
  return n;
}

void ObsProcess::StartLibobs(const char* locale) {
  base_set_log_handler(LogHandler, nullptr);
  if (!obs_startup(locale, nullptr, nullptr)) throw std::runtime_error("obs_startup failed");
  obs_video_info ovi{};
  ovi.graphics_module = "libobs-opengl";
  ovi.fps_num = 30;
  ovi.fps_den = 1;
  ovi.base_width = ovi.output_width = 1280;
  ovi.base_height = ovi.output_height = 720;
  ovi.output_format = VIDEO_FORMAT_BGRA;
  ovi.colorspace = VIDEO_CS_709;
  ovi.range = VIDEO_RANGE_FULL;
  ovi.scale_type = OBS_SCALE_BILINEAR;
  ovi.adapter = 0;
  ovi.gpu_conversion = true;
  const int reset = obs_reset_video(&ovi);
  if (reset != OBS_VIDEO_SUCCESS)
    throw std::runtime_error("obs_reset_video failed: " + std::to_string(reset));
}

void ObsProcess::WriteRoom(const std::string& name, const std::vector<std::string>& lines) {
  const fs::path rooms = fs::u8path(DataFolder() + "/plugins/MiravoQuendo/rooms");
  fs::create_directories(rooms);
  std::ofstream out(rooms / fs::u8path(name + ".txt"), std::ios::binary);
  for (const std::string& line : lines) out << line << "\n";
}

bool ObsProcess::LoadModuleFrom(const std::string& binPath, const std::string& dataPath) {
  obs_module_t* module = nullptr;
  if (obs_open_module(&module, binPath.c_str(), dataPath.c_str()) != MODULE_SUCCESS) return false;
  return obs_init_module(module);
}

std::vector<std::string> ObsProcess::Log() const {
  std::lock_guard<std::mutex> lock(logMutex);
  return logLines;
}

bool ObsProcess::LogHas(const std::string& text) const {
  std::lock_guard<std::mutex> lock(logMutex);
  for (const std::string& line : logLines)
    if (line.find(text) != std::string::npos) return true;
  return false;
}

bool ObsProcess::WaitForLog(const std::string& text, std::chrono::milliseconds limit) {
  return WaitUntil([&] { return LogHas(text); }, limit);
}

bool ObsProcess::WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return true;
}

Image ObsProcess::Render(obs_source_t* source) {
  const uint32_t width = obs_source_get_width(source), height = obs_source_get_height(source);
  if (width == 0 || height == 0) return Image();
  return RenderWith(width, height, [source] { obs_source_video_render(source); });
}

Image ObsProcess::RenderWith(uint32_t width, uint32_t height, const std::function<void()>& draw) {
  Image image;
  obs_enter_graphics();
  gs_texrender_t* target = gs_texrender_create(GS_BGRA, GS_ZS_NONE);
  gs_stagesurf_t* stage = gs_stagesurface_create(width, height, GS_BGRA);
  if (gs_texrender_begin(target, width, height)) {
    vec4 clear;
    vec4_zero(&clear);
    gs_clear(GS_CLEAR_COLOR, &clear, 0.0f, 0);
    gs_ortho(0.0f, static_cast<float>(width), 0.0f, static_cast<float>(height), -100.0f, 100.0f);
    gs_blend_state_push();
    gs_blend_function(GS_BLEND_ONE, GS_BLEND_ZERO);
    // Whatever matrix and cull mode libobs's own frame left current are
    // not ours (the orthographic projection from the top mirrors the
    // winding, so back-face culling would drop every quad).
    const gs_cull_mode cull = gs_get_cull_mode();
    gs_set_cull_mode(GS_NEITHER);
    gs_matrix_push();
    gs_matrix_identity();
    draw();
    gs_matrix_pop();
    gs_set_cull_mode(cull);
    gs_blend_state_pop();
    gs_texrender_end(target);
    gs_stage_texture(stage, gs_texrender_get_texture(target));
    uint8_t* data = nullptr;
    uint32_t linesize = 0;
    if (gs_stagesurface_map(stage, &data, &linesize)) {
      image.width = width;
      image.height = height;
      image.bgra.resize(static_cast<size_t>(width) * height * 4);
      for (uint32_t y = 0; y < height; ++y)
        memcpy(image.bgra.data() + static_cast<size_t>(y) * width * 4, data + static_cast<size_t>(y) * linesize,
               static_cast<size_t>(width) * 4);
      gs_stagesurface_unmap(stage);
    }
  }
  gs_stagesurface_destroy(stage);
  gs_texrender_destroy(target);
  obs_leave_graphics();
  return image;
}

std::string SettingsJson(obs_source_t* source) {
  obs_data_t* settings = obs_source_get_settings(source);
  std::string json = obs_data_get_json(settings);
  obs_data_release(settings);
  return json;
}

bool HasUserValue(obs_source_t* source, const char* key) {
  obs_data_t* settings = obs_source_get_settings(source);
  const bool has = obs_data_has_user_value(settings, key);
  obs_data_release(settings);
  return has;
}

Image WaitForPicture(ObsProcess& obs, obs_source_t* source, const Image* other) {
  Image image;
  ObsProcess::WaitUntil(
      [&] {
        image = obs.Render(source);
        return image.InkCount() > 0 && (!other || !(image == *other));
      },
      kLimit);
  return image;
}

}  // namespace obs_test
