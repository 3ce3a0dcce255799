#include "source/danmu_source.h"

#include <math.h>
#include <string.h>

#include "config/settings_command.h"
#include "config/settings_schema.h"
#include "endpoints/endpoint_liveness.h"
#include "endpoints/instance_registry.h"
#include "shell/command_channel.h"
#include "shell/module_state.h"
#include "source/base_size.h"
#include "source/endpoint_binding.h"
#include "source/has_text.h"
#include "source/operation_guard.h"

namespace {

// A base size the renderer can scale against. Settings messages and scene
// files can hold 0, a negative number or NaN; Render divides by it.
float UsableBaseSize(float value, CTSTR key, float fallback) {
  if (value > 0.0f && isfinite(value)) return value;
  AppWarning(TEXT("MiravoQuendoImage::ReloadSettings: \"%s\" is %g, not a positive size; using %g"),
             key, static_cast<double>(value), static_cast<double>(fallback));
  return fallback;
}

String CommandWithId(CTSTR keyword, HWND window) {
  String command(keyword);
  command << SourceId(window);
  return command;
}

}  // namespace

void* MiravoQuendoImage::operator new(size_t, void* where) noexcept { return where; }
void MiravoQuendoImage::operator delete(void*, void*) noexcept {}
void MiravoQuendoImage::operator delete(void* block) {
  if (block) MainAllocator->Free(block);
}

// Creation only takes the settings: it sends the engine nothing.
MiravoQuendoImage::MiravoQuendoImage(XElement* settings) : data(settings) { CopySettings(); }

MiravoQuendoImage::~MiravoQuendoImage() {
  RunGuarded(TEXT("MiravoQuendoImage::~MiravoQuendoImage"), [this] {
    PluginGuard guard(PluginLock());
    // Only the endpoints made for this source: its "innerId" may name
    // another source's (a copy's settings carry the original's id). The host
    // releases the element after the source, so no late settings message
    // may write into it.
    RetireInstancesOf(data);
  });
  if (textState.texture) {
    delete textState.texture;
    textState.texture = nullptr;
  }
}

void MiravoQuendoImage::ReloadSettings() {
  CopySettings();
  TellEngineOfChangedSettings();
}

// The engine knows of every change it made itself (the settings form's
// messages) and of every "Set:" it was sent; what else differs the host
// wrote, and the engine must hear of it, or it would pick from another room
// than the one shown and saved.
void MiravoQuendoImage::TellEngineOfChangedSettings() {
  if (!runtimeHost) return;
  RunGuarded(TEXT("MiravoQuendoImage::ReloadSettings"), [this] {
    HWND window;
    {
      PluginGuard guard(PluginLock());
      const String id(data->GetString(settings_key::kInnerId, TEXT("")));
      const InstanceEntry* entry = FindOwnEntry(id, data);
      if (!entry || !IsLiveEndpoint(*entry) || !EngineSettingsDiffer(*entry)) return;
      window = entry->window;
    }
    SendSettingsCommand(data, window);
  });
}

void MiravoQuendoImage::CopySettings() {
  using namespace settings_key;
  namespace def = source_default;
  float baseWidth, baseHeight;
  {
    PluginGuard guard(PluginLock());
    textState.fontName = data->GetString(kFont, def::kFont);
    textState.color = data->GetInt(kColor, def::kColor);
    textState.fontSize = data->GetInt(kFontSize, def::kFontSize);
    textState.textOpacity = data->GetInt(kTextOpacity, def::kTextOpacity);
    // Only exactly 1 is the outline style; the engine may store other values.
    textState.useOutline = data->GetInt(kOutline, def::kOutline) == 1 ? 1 : 0;
    textState.outlineColor = data->GetInt(kOutlineColor, def::kOutlineColor);
    textState.outlineSize = data->GetFloat(kOutlineSize, def::kOutlineSize);
    textState.outlineOpacity = data->GetInt(kOutlineOpacity, def::kOutlineOpacity);
    textState.backgroundColor = data->GetInt(kBackgroundColor, def::kBackgroundColor);
    textState.backgroundOpacity = data->GetInt(kBackgroundOpacity, def::kBackgroundOpacity);
    textState.bold = data->GetInt(kBold, def::kBold) != 0 ? 1 : 0;
    textState.italic = data->GetInt(kItalic, def::kItalic) != 0 ? 1 : 0;
    textState.underline = data->GetInt(kUnderline, def::kUnderline) != 0 ? 1 : 0;
    baseWidth = data->GetFloat(kBaseSizeCX, def::kBaseSizeCX);
    baseHeight = data->GetFloat(kBaseSizeCY, def::kBaseSizeCY);
  }
  const Vect2 usable(UsableBaseSize(baseWidth, kBaseSizeCX, def::kBaseSizeCX),
                     UsableBaseSize(baseHeight, kBaseSizeCY, def::kBaseSizeCY));
  PluginGuard guard(PluginLock());
  baseSize = usable;
}

// Takes over the random colour and the entry's text. When the texture must
// be redrawn, `snapshot` receives the display fields and `text` the text to
// draw with.
bool MiravoQuendoImage::TakeOverFrame(TextTextureState& snapshot, String& text) {
  PluginGuard guard(PluginLock());
  if (data->GetInt(settings_key::kRandomColor, frame_default::kRandomColor) != 0)
    textState.color = data->GetInt(settings_key::kRandomForeColor, frame_default::kRandomForeColor);

  const String id(data->GetString(settings_key::kInnerId, TEXT("")));
  if (const InstanceEntry* entry = FindOwnEntry(id, data)) {
    moduleState.textureDirty = entry->textChanged != 0 ? 1 : 0;
    if (HasText(entry->text)) {
      moduleState.currentText = entry->text;
      moduleState.currentText.KillSpaces();
      ownText = moduleState.currentText;
      hasOwnText = true;
    } else {
      // An empty text keeps the display as it is. currentText may hold
      // another source's comment (another room's), so what stays is what
      // this source last drew: its own last text, or the hint before any.
      moduleState.currentText = hasOwnText ? ownText : defaultHint;
    }
  }
  if (!moduleState.textureDirty) return false;
  snapshot = textState;
  text = moduleState.currentText;
  return true;
}

void MiravoQuendoImage::PrepareFrame() {
  RunGuarded(TEXT("MiravoQuendoImage::PrepareFrame"), [this] {
    // ReloadSettings may run on another thread while this one draws, and the
    // window procedure or another source's frame may change currentText, so
    // the renderer works on copies of both and only the texture it made is
    // put back. Drawing runs unlocked.
    TextTextureState snapshot;
    String text;
    if (!TakeOverFrame(snapshot, text)) return;
    UpdateTexture(snapshot, text);
    PluginGuard guard(PluginLock());
    textState.texture = snapshot.texture;
    textState.textureWidth = snapshot.textureWidth;
    textState.textureHeight = snapshot.textureHeight;
    moduleState.textureDirty = 0;
  });
}

void MiravoQuendoImage::Render(const Vect2& position, const Vect2& size) {
  Texture* texture;
  Vect2 base;
  int width, height;
  {
    PluginGuard guard(PluginLock());
    texture = textState.texture;
    base = baseSize;
    width = textState.textureWidth;
    height = textState.textureHeight;
  }
  if (!texture || !GS) return;
  // 32-bit floats, the quotient first: at the base size the texture is drawn
  // at its own pixel size.
  const float scaleX = size.x / base.x;
  const float scaleY = size.y / base.y;
  const float right = position.x + static_cast<float>(width) * scaleX;
  const float bottom = position.y + static_cast<float>(height) * scaleY;
  GS->DrawSprite(texture, 0xFFFFFFFF, position.x, position.y, right, bottom);
}

Vect2 MiravoQuendoImage::GetSize() const {
  PluginGuard guard(PluginLock());
  return baseSize;
}

void MiravoQuendoImage::SceneBegin() {
  if (!runtimeHost) return;
  RunGuarded(TEXT("MiravoQuendoImage::SceneBegin"), [this] {
    const EndpointBinding binding = BindEndpoint(data, TEXT("MiravoQuendoImage::SceneBegin"));
    if (binding.registered) {
      if (binding.created) SendSettingsCommand(data, binding.window);
      SendCommand(CommandWithId(TEXT("start:"), binding.window));
    }
    MeasureBaseSize(data);
  });
}

void MiravoQuendoImage::SceneEnd() {
  if (!runtimeHost) return;
  RunGuarded(TEXT("MiravoQuendoImage::SceneEnd"), [this] {
    HWND window = nullptr;
    {
      PluginGuard guard(PluginLock());
      const String id(data->GetString(settings_key::kInnerId, TEXT("")));
      const InstanceEntry* entry = FindOwnEntry(id, data);
      if (!entry || !entry->window) return;
      window = entry->window;
    }
    SendCommand(CommandWithId(TEXT("stop:"), window));
  });
}

ImageSource* STDCALL CreateDanmuSource(XElement* data) {
  if (!data) {
    AppWarning(TEXT("CreateDanmuSource: NULL element"));
    return nullptr;
  }
  void* storage = MainAllocator ? MainAllocator->Allocate(sizeof(MiravoQuendoImage)) : nullptr;
  if (!storage) {
    AppWarning(TEXT("CreateDanmuSource: no storage for the source"));
    return nullptr;
  }
  // Every field the settings do not set starts at zero.
  memset(storage, 0, sizeof(MiravoQuendoImage));
  try {
    return new (storage) MiravoQuendoImage(data);
  } catch (...) {
    MainAllocator->Free(storage);
    AppWarning(TEXT("CreateDanmuSource: the source could not be built"));
    return nullptr;
  }
}
