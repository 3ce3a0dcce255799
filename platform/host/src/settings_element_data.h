// The inside of an XElement, shared by the element and the scene file code.
#pragma once

#include <stdint.h>

#include <string>
#include <vector>

#include "obs_host.h"

class XElementData {
 public:
  struct Item {
    std::u16string key, value;
    uint64_t order;
  };
  struct Child {
    XElement* element;
    uint64_t order;
  };

  std::u16string name;
  XElement* parent = nullptr;
  std::vector<Item> items;
  std::vector<Child> children;
  // Items and children share one insertion sequence, so a file's member
  // order survives a load and save although they are kept apart.
  uint64_t nextOrder = 0;

  static XElement* NewElement(const std::u16string& name, XElement* parent);
  static void DeleteElement(XElement* element);
  static XElementData& Of(XElement* element) { return *element->impl; }
  static const XElementData& Of(const XElement* element) { return *element->impl; }

  Item* FindItem(const char16_t* key);
  const Item* FindItem(const char16_t* key) const;
  void Set(const char16_t* key, std::u16string value);
  XElement* AddChild(XElement* self, const std::u16string& childName);
};
