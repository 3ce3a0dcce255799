// The inside of an XElement, shared by the element and the scene file code.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "obs_host.h"

class XElementData {
 public:
  struct Item {
    obs_host::WideString key, value;
    uint64_t order;
    obs_host::ValueKind kind = obs_host::ValueKind::kText;
  };
  struct Child {
    XElement* element;
    uint64_t order;
  };

  obs_host::WideString name;
  XElement* parent = nullptr;
  std::vector<Item> items;
  std::vector<Child> children;
  // Items and children share one insertion sequence, so a file's member
  // order survives a load and save although they are kept apart.
  uint64_t nextOrder = 0;

  static XElement* NewElement(const obs_host::WideString& name, XElement* parent);
  static void DeleteElement(XElement* element);
  static XElementData& Of(XElement* element) { return *element->impl; }
  static const XElementData& Of(const XElement* element) { return *element->impl; }

  Item* FindItem(const WCHAR* key);
  const Item* FindItem(const WCHAR* key) const;
  void Set(const WCHAR* key, obs_host::WideString value,
           obs_host::ValueKind kind = obs_host::ValueKind::kText);
  XElement* AddChild(XElement* self, const obs_host::WideString& childName);
};
