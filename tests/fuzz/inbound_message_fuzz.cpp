// Fuzzes what the engine can send to a live endpoint: the input is decoded
// into a sequence of window messages (WM_COPYDATA with any code, byte count
// and payload, including a null payload; the two encoding switches; WM_CLOSE
// and messages after it) sent to the window of a real source of the loaded
// plug-in, with frames prepared and rendered in between and the source's
// settings reloaded, so hostile settings reach the renderer too.
//
// Every input starts from the same state: a fresh settings element and
// source, UTF-16 decoding, an empty registry; afterwards the source is
// destroyed, its windows closed and the registry emptied.
#include <fuzzer/FuzzedDataProvider.h>
#include <gdiplus.h>
#include <host_compositor.h>
#include <obs_host.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>
#include <windows.h>

#include <iterator>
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

namespace {

// Codes worth hitting on purpose; other values come from the input whole.
const ULONG_PTR kCodes[] = {
    CopyDataText, CopyDataSetInt, CopyDataSetString, CopyDataSetColor, CopyDataLog,
    CopyDataRandomForeColor, 0, 2, 204, (ULONG_PTR(1) << 32) | 1, ULONG_PTR(-1)};

// Names and values for the settings codes: the keys the source reads, and
// values no sound engine sends.
const char16_t* const kNames[] = {
    u"fontSize", u"outlineSize", u"outline", u"textOpacity", u"outlineOpacity",
    u"backgroundOpacity", u"color", u"outlineColor", u"backgroundColor", u"font",
    u"bold", u"italic", u"underline", u"RandomColor", u"RandomForeColor", u"room_name",
    u"cx", u"cy", u"baseSizeCX", u"baseSizeCY", u"innerId", u"usingASCII"};
const char16_t* const kValues[] = {
    u"0", u"-1", u"100000", u"nan", u"inf", u"-inf", u"-5", u"1e30", u"4294967296",
    u"-2147483648", u"99999999999999999999", u"abc", u"", u"|", u"../../x", u"/etc/passwd",
    u"Arial", u"宋体", u"NoSuchFontFamily", u"%s%n%x"};

using test_support::WindowOf;

struct Plugin {
  Plugin() {
    obs_host::SetLogToStderr(false);
    obs_host::SetRecording(false);
    obs_host::SetCanvasSize(320, 180);
    if (!loaded.GdiplusStarted() || !loaded.Load()) abort();
  }
  // Declared first: the settings outlive the plug-in's unload.
  XConfig config;
  test_support::LoadedPlugin loaded;
};

Plugin* plugin = nullptr;

void Shutdown() {
  delete plugin;
  plugin = nullptr;
}

// Text in the encoding the plug-in expects now: UTF-16 code units as bytes,
// or 8-bit text (ASCII of the wide text; anything else becomes '?').
std::vector<uint8_t> Encode(const std::u16string& text, bool ansi) {
  std::vector<uint8_t> bytes;
  for (char16_t c : text) {
    if (ansi) {
      bytes.push_back(c < 0x80 ? static_cast<uint8_t>(c) : '?');
    } else {
      bytes.push_back(static_cast<uint8_t>(c));
      bytes.push_back(static_cast<uint8_t>(c >> 8));
    }
  }
  return bytes;
}

std::vector<uint8_t> TakePayload(FuzzedDataProvider& in, ULONG_PTR code, bool ansi) {
  std::vector<uint8_t> bytes;
  bool structured = code >= CopyDataSetInt && code <= CopyDataSetColor && in.ConsumeBool();
  if (structured) {
    std::u16string text = kNames[in.ConsumeIntegralInRange<size_t>(0, std::size(kNames) - 1)];
    text += u'|';
    text += kValues[in.ConsumeIntegralInRange<size_t>(0, std::size(kValues) - 1)];
    if (in.ConsumeBool()) text += std::u16string(in.ConsumeIntegralInRange<size_t>(0, 260), u'x');
    bytes = Encode(text, ansi);
  } else {
    bytes = in.ConsumeBytes<uint8_t>(in.ConsumeIntegralInRange<size_t>(0, 300));
  }
  // Now and then a long text, to show the renderer's bounds hold.
  if (in.remaining_bytes() > 0 && in.ConsumeIntegralInRange<int>(0, 15) == 0) {
    size_t repeat = in.ConsumeIntegralInRange<size_t>(1, 512);
    std::vector<uint8_t> unit = bytes.empty() ? std::vector<uint8_t>{'W', 0} : bytes;
    bytes.clear();
    for (size_t i = 0; i < repeat; ++i) bytes.insert(bytes.end(), unit.begin(), unit.end());
  }
  return bytes;
}

void SendCopyData(FuzzedDataProvider& in, HWND window) {
  ULONG_PTR code = in.ConsumeBool()
                       ? kCodes[in.ConsumeIntegralInRange<size_t>(0, std::size(kCodes) - 1)]
                       : static_cast<ULONG_PTR>(in.ConsumeIntegral<uint64_t>());
  bool ansi;
  {
    PluginGuard guard(PluginLock());
    ansi = moduleState.usingAscii == 1;
  }
  std::vector<uint8_t> payload = TakePayload(in, code, ansi);
  COPYDATASTRUCT data;
  data.dwData = code;
  // The payload sits in a block of exactly the stated size, so a read past
  // cbData is caught.
  void* block = nullptr;
  switch (in.ConsumeIntegralInRange<int>(0, 4)) {
    case 0:  // terminated, counted with its terminator
      payload.push_back(0);
      if (!ansi) payload.push_back(0);
      [[fallthrough]];
    case 1:  // as it is: maybe unterminated, maybe odd in length
      data.cbData = static_cast<DWORD>(payload.size());
      break;
    case 2:  // a count larger than the payload, which ends in a terminator
      if (payload.size() % 2) payload.push_back(' ');
      payload.push_back(0);
      payload.push_back(0);
      data.cbData = static_cast<DWORD>(payload.size()) +
                    in.ConsumeIntegralInRange<DWORD>(0, 0xFFFFFFFFu - static_cast<DWORD>(payload.size()));
      break;
    case 3:  // no payload, whatever the count says
      data.cbData = in.ConsumeIntegral<DWORD>();
      data.lpData = nullptr;
      SendMessageW(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data));
      return;
    default:  // a count that falls short of the payload
      data.cbData = static_cast<DWORD>(payload.size() / 2);
      break;
  }
  if (!payload.empty()) {
    block = malloc(payload.size());
    memcpy(block, payload.data(), payload.size());
  }
  data.lpData = block;
  SendMessageW(window, WM_COPYDATA, in.ConsumeIntegral<uint8_t>(),
               reinterpret_cast<LPARAM>(&data));
  free(block);
}

void Frame(MiravoQuendoImage* source) {
  source->PrepareFrame();
  source->Tick(0.016f);
  obs_host::ClearCanvas(0xFF000000u);
  source->Render(Vect2(0.0f, 0.0f), Vect2(320.0f, 180.0f));
  Vect2 size = source->GetSize();
  if (!(size.x > 0.0f) || !(size.y > 0.0f)) abort();  // the base size stays positive
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size);

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  plugin = new Plugin();
  // One input first, so every function-local static on the usual paths
  // (the layers', the recording engine's) exists before the unload is
  // registered: exit destroys them after it, not before.
  static const uint8_t kWarmUp[] = {'h', 0, 'i', 0, 0, 0, 7, 0, 0, 0, 0, 0};
  LLVMFuzzerTestOneInput(kWarmUp, sizeof kWarmUp);
  atexit(Shutdown);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* bytes, size_t size) {
  FuzzedDataProvider in(bytes, size);
  {
    PluginGuard guard(PluginLock());
    moduleState.usingAscii = 0;
  }
  engine_probe::Clear();
  XElement* data = plugin->config.GetRootElement()->CreateElement(TEXT("source"));
  MiravoQuendoImage* source = static_cast<MiravoQuendoImage*>(CreateDanmuSource(data));
  if (!source) abort();
  source->SceneBegin();

  int frames = 0;
  for (int step = 0; step < 64 && in.remaining_bytes() > 0; ++step) {
    HWND window = WindowOf(data);
    switch (in.ConsumeIntegralInRange<int>(0, 9)) {
      case 0:
      case 1:
      case 2:
      case 3:
        SendCopyData(in, window);
        break;
      case 4:
        SendMessageW(window, MessageUseAnsi, in.ConsumeIntegral<uint8_t>(), 0);
        break;
      case 5:
        SendMessageW(window, MessageUseUtf16, 0, in.ConsumeIntegral<uint8_t>());
        break;
      case 6:
        SendMessageW(window, WM_CLOSE, 0, 0);
        break;
      case 7:
        if (frames++ < 6) Frame(source);
        break;
      case 8:
        source->ReloadSettings();
        if (frames++ < 6) Frame(source);
        break;
      case 9:
        // The scene ends and begins again: after WM_CLOSE this makes a new
        // endpoint.
        source->SceneEnd();
        if (frames++ < 6) source->SceneBegin();
        break;
    }
  }
  if (frames < 6) Frame(source);
  source->SceneEnd();
  delete source;
  plugin->config.GetRootElement()->RemoveElement(data);
  DestroyMessageWindows();
  {
    PluginGuard guard(PluginLock());
    ClearInstances();
  }
  return 0;
}
