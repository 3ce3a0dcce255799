// Small helpers the plug-in's tests share: host texts as std::u16string,
// messages to an endpoint as the engine sends them, sources owned as the
// host owns them, and a look at the registry entry a source is bound to.
// Header-only, like loaded_plugin.h.
#pragma once

#include <windows.h>

#include <memory>
#include <string>

#include "config/settings_schema.h"
#include "endpoints/instance_registry.h"
#include "shell/module_state.h"
#include "source/danmu_source.h"

namespace test_support {

inline std::u16string Text(const String& text) {
  return text.Array() ? std::u16string(text.Array(), text.Length()) : std::u16string();
}
inline std::u16string Text(CTSTR text) { return text ? std::u16string(text) : std::u16string(); }

// WM_COPYDATA with `code` and `size` bytes at `data`, sent to `window`.
inline LRESULT SendCopyData(HWND window, ULONG_PTR code, const void* data, DWORD size) {
  COPYDATASTRUCT payload;
  payload.dwData = code;
  payload.cbData = size;
  payload.lpData = const_cast<void*>(data);
  return SendMessageW(window, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&payload));
}

// The same with `text` as UTF-16 with its terminator, as the engine sends
// texts.
inline LRESULT SendWide(HWND window, ULONG_PTR code, const std::u16string& text) {
  return SendCopyData(window, code, text.c_str(),
                      static_cast<DWORD>((text.size() + 1) * sizeof(char16_t)));
}

// A source destroyed through its deleting destructor, as the host does.
struct SourceDeleter {
  void operator()(ImageSource* source) const { delete source; }
};
using SourcePtr = std::unique_ptr<MiravoQuendoImage, SourceDeleter>;

inline SourcePtr MakeSource(XElement* data) {
  return SourcePtr(static_cast<MiravoQuendoImage*>(CreateDanmuSource(data)));
}

// The window of the entry that the "innerId" of `data` names, or null.
inline HWND WindowOf(XElement* data) {
  PluginGuard guard(PluginLock());
  const InstanceEntry* entry =
      FindByInnerId(String(data->GetString(settings_key::kInnerId, TEXT(""))));
  return entry ? entry->window : nullptr;
}

// That entry's latest text, or "(no entry)".
inline std::u16string EntryText(XElement* data) {
  PluginGuard guard(PluginLock());
  const InstanceEntry* entry =
      FindByInnerId(String(data->GetString(settings_key::kInnerId, TEXT(""))));
  return entry ? Text(entry->text) : u"(no entry)";
}

}  // namespace test_support
