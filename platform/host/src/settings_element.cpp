// XElement: an element of the host's scene configuration. Values are kept
// as text, as the host's own configuration keeps them, and read back as the
// type asked for; a missing key or a text that does not start with a
// number of that type gives the caller's default.
#include <float.h>
#include <math.h>

#include <charconv>
#include <string>

#include "obs_host.h"
#include "settings_element_data.h"

namespace {

size_t Length(const WCHAR* text) {
  size_t n = 0;
  while (text[n]) ++n;
  return n;
}

// Compares the lengths first, so a key that is merely a prefix of another does not match. Case
// matters.
bool Equal(const obs_host::WideString& a, const WCHAR* b) {
  size_t n = Length(b);
  return a.size() == n && a.compare(0, n, b, n) == 0;
}

// The leading ASCII part of a value, for the number parsers.
std::string Ascii(const obs_host::WideString& text) {
  std::string out;
  for (WCHAR c : text) {
    // Cutting at the first other character is enough, because the parsers want only a leading
    // number.
    if (c == 0 || c > 0x7F) break;
    out.push_back(static_cast<char>(c));
  }
  return out;
}

size_t SkipBlanks(const std::string& s) {
  size_t i = 0;
  while (i < s.size() && (s[i] == ' ' || s[i] == '\t')) ++i;
  return i;
}

// Widens byte by byte, which is right for the ASCII text of formatted numbers but would not decode
// UTF-8.
obs_host::WideString Widen(const char* text, size_t n) {
  obs_host::WideString out;
  for (size_t i = 0; i < n; ++i) out.push_back(static_cast<unsigned char>(text[i]));
  return out;
}

}  // namespace

// Sets the parent link only; the element is not in the parent's child list until AddChild puts it
// there.
XElement* XElementData::NewElement(const obs_host::WideString& name, XElement* parent) {
  XElement* element = new XElement();
  element->impl->name = name;
  element->impl->parent = parent;
  return element;
}

void XElementData::DeleteElement(XElement* element) { delete element; }

// A linear search by exact key. The pointer leads into the `items` vector, so adding or removing
// an item can invalidate it.
XElementData::Item* XElementData::FindItem(const WCHAR* key) {
  if (!key) return nullptr;
  for (Item& item : items)
    if (Equal(item.key, key)) return &item;
  return nullptr;
}

const XElementData::Item* XElementData::FindItem(const WCHAR* key) const {
  // Casting const away is sound here because the other overload only searches and changes nothing.
  return const_cast<XElementData*>(this)->FindItem(key);
}

void XElementData::Set(const WCHAR* key, obs_host::WideString value, obs_host::ValueKind kind) {
  if (!key) return;
  if (Item* item = FindItem(key)) {
    // An existing key keeps its place and its order number; value and kind are both replaced, so
    // an integer overwritten by SetString becomes text.
    item->value = std::move(value);
    item->kind = kind;
    return;
  }
  items.push_back({obs_host::WideString(key), std::move(value), nextOrder++, kind});
}

XElement* XElementData::AddChild(XElement* self, const obs_host::WideString& childName) {
  XElement* child = NewElement(childName, self);
  // The child takes its number from the counter the items use too, so the two lists can be merged
  // again by order.
  children.push_back({child, nextOrder++});
  return child;
}

XElement::XElement() : impl(new XElementData) {}

// An element owns its children, so deleting it deletes the whole subtree. It does not remove
// itself from its parent's list; RemoveElement does that.
XElement::~XElement() {
  for (XElementData::Child& child : impl->children) delete child.element;
  delete impl;
}

CTSTR XElement::GetName() const { return impl->name.c_str(); }

XElement* XElement::GetParent() const { return impl->parent; }

// The result points into the stored value and is good only until the items change. `def` is handed
// back as given, null included.
CTSTR XElement::GetString(CTSTR key, CTSTR def) const {
  const XElementData::Item* item = impl->FindItem(key);
  return item ? item->value.c_str() : def;
}

// Reads the leading decimal number and ignores what follows: " 42px" gives 42 and "3.7" gives 3.
// "4294967295" wraps to -1.
int XElement::GetInt(CTSTR key, int def) const {
  const XElementData::Item* item = impl->FindItem(key);
  if (!item) return def;
  std::string text = Ascii(item->value);
  size_t i = SkipBlanks(text);
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  // At least one digit is required, so "abc" or a lone "-" gives the default and not zero.
  if (i >= text.size() || text[i] < '0' || text[i] > '9') return def;
  // Wraps modulo 2^32, so a colour saved as unsigned decimal reads back.
  uint32_t value = 0;
  for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i)
    value = value * 10u + static_cast<uint32_t>(text[i] - '0');
  if (negative) value = 0u - value;
  return static_cast<int32_t>(value);
}

float XElement::GetFloat(CTSTR key, float def) const {
  const XElementData::Item* item = impl->FindItem(key);
  if (!item) return def;
  std::string text = Ascii(item->value);
  // from_chars does not skip leading blanks itself, so they are passed over here. It also ignores
  // the C locale, so the decimal separator is a point on every system.
  size_t i = SkipBlanks(text);
  if (i < text.size() && text[i] == '+') ++i;  // from_chars takes no '+'
  const char* first = text.data() + i;
  const char* last = text.data() + text.size();
  float value = 0.0f;
  std::from_chars_result result = std::from_chars(first, last, value);
  if (result.ec == std::errc::invalid_argument) return def;
  if (result.ec == std::errc::result_out_of_range) {
    // Too large gives infinity, too small zero, each with its sign.
    bool negative = *first == '-';
    bool tiny = false;
    for (const char* p = first; p < result.ptr; ++p)
      if ((*p == 'e' || *p == 'E') && p + 1 < result.ptr && p[1] == '-') tiny = true;
    value = tiny ? 0.0f : HUGE_VALF;
    if (negative) value = -value;
  }
  return value;
}

bool XElement::HasItem(CTSTR key) const { return impl->FindItem(key) != nullptr; }

void XElement::SetString(CTSTR key, CTSTR value) {
  // A null value is stored as an empty text, so the key exists afterwards and HasItem reports it.
  impl->Set(key, value ? obs_host::WideString(value) : obs_host::WideString());
}

void XElement::SetInt(CTSTR key, int value) {
  std::string text = std::to_string(value);
  impl->Set(key, Widen(text.data(), text.size()), obs_host::ValueKind::kInteger);
}

void XElement::SetFloat(CTSTR key, float value) {
  char buffer[64];
  // Without a precision, to_chars writes the shortest text that reads back as the same float: 0.1f
  // becomes "0.1". That fits easily in the buffer.
  std::to_chars_result result = std::to_chars(buffer, buffer + sizeof buffer, value);
  impl->Set(key, Widen(buffer, static_cast<size_t>(result.ptr - buffer)),
            obs_host::ValueKind::kFloat);
}

void XElement::RemoveItem(CTSTR key) {
  if (!key) return;
  auto& items = impl->items;
  for (auto it = items.begin(); it != items.end(); ++it) {
    if (Equal(it->key, key)) {
      // Later items move down by one index, so a loop over GetItemName must not advance after a
      // removal. Order numbers are not reused; a gap does no harm.
      items.erase(it);
      return;
    }
  }
}

// Looks at direct children only and returns the first match when several share a name.
XElement* XElement::GetElement(CTSTR name) const {
  if (!name) return nullptr;
  for (const XElementData::Child& child : impl->children)
    if (Equal(child.element->impl->name, name)) return child.element;
  return nullptr;
}

XElement* XElement::GetElementByID(DWORD index) const {
  return index < impl->children.size() ? impl->children[index].element : nullptr;
}

DWORD XElement::NumElements() const { return static_cast<DWORD>(impl->children.size()); }

DWORD XElement::NumItems() const { return static_cast<DWORD>(impl->items.size()); }

CTSTR XElement::GetItemName(DWORD index) const {
  return index < impl->items.size() ? impl->items[index].key.c_str() : nullptr;
}

// Adds a new child even when one of that name exists. This element owns the result, so callers
// must not delete it themselves.
XElement* XElement::CreateElement(CTSTR name) {
  return impl->AddChild(this, name ? obs_host::WideString(name) : obs_host::WideString());
}

void XElement::RemoveElement(XElement* child) {
  if (!child) return;
  auto& children = impl->children;
  for (auto it = children.begin(); it != children.end(); ++it) {
    // Matches by address among the direct children; a pointer to a deeper or foreign element is
    // left alone.
    if (it->element == child) {
      // The entry has to go along with the child, or this element's destructor would delete the
      // same child again.
      children.erase(it);
      delete child;
      return;
    }
  }
}

namespace obs_host {

// Uses the same index as GetItemName. A null element or an index past the end reads as plain text.
ValueKind ItemKind(const XElement* element, DWORD index) {
  if (!element) return ValueKind::kText;
  const XElementData& data = XElementData::Of(element);
  return index < data.items.size() ? data.items[index].kind : ValueKind::kText;
}

}  // namespace obs_host
