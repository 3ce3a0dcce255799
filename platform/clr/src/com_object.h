// Reference counting and QueryInterface shared by the layer's objects.
#pragma once

#include <atomic>

#include "clr_state.h"

namespace clrlayer {

// {00000000-0000-0000-C000-000000000046}
constexpr IID kIID_IUnknown = {0x00000000, 0x0000, 0x0000,
                               {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

// One interface on top of IUnknown: answers QueryInterface for IUnknown and
// `ownIid`, starts with one reference held by its creator, and deletes
// itself when the last reference goes.
template <typename Interface>
class ComObject : public Interface {
 public:
  explicit ComObject(const IID& ownIid) : ownIid_(ownIid) { State().liveObjects.fetch_add(1); }
  virtual ~ComObject() { State().liveObjects.fetch_sub(1); }

  ComObject(const ComObject&) = delete;
  ComObject& operator=(const ComObject&) = delete;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** object) override {
    if (object == nullptr) return E_POINTER;
    if (riid == kIID_IUnknown || riid == ownIid_) {
      AddRef();
      *object = static_cast<Interface*>(this);
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() override { return references_.fetch_add(1) + 1; }
  ULONG STDMETHODCALLTYPE Release() override {
    const ULONG left = references_.fetch_sub(1) - 1;
    if (left == 0) delete this;
    return left;
  }

 private:
  const IID ownIid_;
  std::atomic<ULONG> references_{1};
};

}  // namespace clrlayer
