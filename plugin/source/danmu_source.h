// The scene source the host creates for every instance of the source class.
#pragma once

#include <stddef.h>

#include "host/OBSApi.h"
#include "source/text_texture.h"

// One danmu source: the display settings copied from its settings element,
// its binding to an endpoint through the "innerId" setting, and the texture
// the current text is drawn into.
class MiravoQuendoImage : public ImageSource {
 public:
  explicit MiravoQuendoImage(XElement* data);
  ~MiravoQuendoImage() override;

  // Tick is ImageSource's own, which does nothing.
  void PrepareFrame() override;
  void Render(const Vect2& position, const Vect2& size) override;
  Vect2 GetSize() const override;
  // Copies the settings into the fields and, when the host changed
  // settings the engine reads (a host that replaces them wholesale), sends
  // the engine the new ones.
  void ReloadSettings() override;
  void SceneBegin() override;
  void SceneEnd() override;

  // The storage comes from the host allocator (CreateDanmuSource builds the
  // object in place), so the deleting destructor hands it back there. Plain
  // `new` is not offered: it would pair the C++ heap with the host's Free.
  static void* operator new(size_t size, void* where) noexcept;
  static void operator delete(void* block, void* where) noexcept;
  static void operator delete(void* block);
  static void* operator new(size_t size) = delete;

  MiravoQuendoImage(const MiravoQuendoImage&) = delete;
  MiravoQuendoImage& operator=(const MiravoQuendoImage&) = delete;

  // Size at scale 1: what GetSize reports and Render scales against. Always
  // a positive finite number.
  Vect2 baseSize;
  // The display fields the renderer reads, and the texture it keeps (owned).
  // Written under PluginLock(): ReloadSettings may run on another thread
  // than the frames.
  TextTextureState textState;
  // The source's settings element; the host owns it.
  XElement* data;

 private:
  void CopySettings();
  void TellEngineOfChangedSettings();
  bool TakeOverFrame(TextTextureState& snapshot, String& text);

  // The last text of this source's entry that it drew, after KillSpaces
  // (possibly empty), once it has drawn one. Under PluginLock().
  String ownText;
  bool hasOwnText = false;
};

// The create callback: a new source on the source's "data" element, or null
// when no storage could be had.
ImageSource* STDCALL CreateDanmuSource(XElement* data);
