// The headless host's scene file: XConfig, a classic API class, kept as
// JSON. Only the headless host (hosts/scene-host/) and tests use it; inside OBS Studio
// the scene collection is OBS's own and a source's settings live in OBS's
// settings (the module's settings_mirror). Its declaration is the classic
// one (host/OBSApi.h), so it has no header here.
//
// XConfig: a scene file in JSON (UTF-8). An element is an object; a member
// whose value is text (or a number or true/false, kept as its text) is a
// key; a member whose value is an object is a sub-element. Member order is
// kept, and so are repeated names (two sources both called "source"). A
// name or text holding a NUL fails the file: the API's texts end at it.
//
// Loading builds a new tree and takes it over only when the whole file is
// good; a file that fails to load is never written over by Save. Saving
// writes a temporary file beside the scene, syncs it and renames it over
// the scene, so a crash mid-save leaves the old or the new file, whole
// (file_access.h); the temporary file such a crash leaves is removed by
// the next Open.
#include <errno.h>
#include <stdio.h>
#include <string.h>

#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "file_access.h"
#include "host_log.h"
#include "obs_host.h"
#include "settings_element_data.h"
#include "text_codec.h"

namespace {

using obs_host::detail::Utf16ToUtf8;
using obs_host::detail::Utf8ToUtf16;

// Deeper files are refused: the element tree is freed and saved recursively.
constexpr size_t kMaxDepth = 200;

obs_host::WideString Wide(const std::string& utf8) {
  return Utf8ToUtf16(utf8.data(), utf8.size());
}

std::string Narrow(const obs_host::WideString& text) { return Utf16ToUtf8(text.data(), text.size()); }

// Builds the element tree from the parser's events.
class TreeBuilder final : public nlohmann::json_sax<nlohmann::ordered_json> {
 public:
  TreeBuilder(XElement* root, const std::string& path) : root_(root), path_(path) {}

  const std::string& error() const { return error_; }

  bool null() override { return WrongType("null"); }
  bool boolean(bool value) override { return Value(value ? TEXT("true") : TEXT("false")); }
  bool number_integer(number_integer_t value) override {
    return Value(Wide(std::to_string(value)));
  }
  bool number_unsigned(number_unsigned_t value) override {
    return Value(Wide(std::to_string(value)));
  }
  bool number_float(number_float_t, const string_t& text) override { return Value(Wide(text)); }
  bool string(string_t& value) override {
    if (!stack_.empty() && value.find('\0') != std::string::npos) return HoldsNul();
    return Value(Wide(value));
  }
  bool binary(binary_t&) override { return WrongType("binary data"); }
  bool key(string_t& name) override {
    key_ = Wide(name);
    return name.find('\0') == std::string::npos || HoldsNul();
  }
  bool start_object(std::size_t) override {
    if (stack_.empty()) {
      if (done_) return TopLevel();
      stack_.push_back(root_);
      names_.push_back(std::string());
      return true;
    }
    if (stack_.size() >= kMaxDepth) {
      error_ = path_ + ": not loaded: elements nested deeper than " + std::to_string(kMaxDepth) +
               " at \"" + MemberPath() + "\"";
      return false;
    }
    XElement* child = XElementData::Of(stack_.back()).AddChild(stack_.back(), key_);
    names_.push_back(Narrow(key_));
    stack_.push_back(child);
    return true;
  }
  bool end_object() override {
    stack_.pop_back();
    names_.pop_back();
    if (stack_.empty()) done_ = true;
    return true;
  }
  bool start_array(std::size_t) override { return WrongType("an array"); }
  bool end_array() override { return false; }
  bool parse_error(std::size_t position, const std::string&,
                   const nlohmann::detail::exception& ex) override {
    // Keep the first complaint: a wrong type already stopped the parse.
    if (error_.empty()) error_ = PositionText(position) + ": not valid JSON: " + ex.what();
    return false;
  }

  void SetText(const std::string* text) { text_ = text; }

 private:
  bool Value(const obs_host::WideString& value) {
    if (stack_.empty()) return TopLevel();
    XElementData::Of(stack_.back()).Set(key_.c_str(), value);
    return true;
  }

  bool TopLevel() {
    error_ = path_ + ":1:1: not loaded: the top level of a scene file must be one object";
    return false;
  }

  // The host's texts end at their first NUL: "demo\u0000x" would be read
  // as "demo", a room or a folder other than the one written.
  bool HoldsNul() {
    error_ = path_ + ": not loaded: member \"" + MemberPath() +
             "\" holds a NUL character, which no setting can hold";
    return false;
  }

  bool WrongType(const char* what) {
    if (stack_.empty()) return TopLevel();
    error_ = path_ + ": not loaded: member \"" + MemberPath() + "\" is " + what +
             "; a setting must be text, a number, true, false or an object";
    return false;
  }

  std::string MemberPath() const {
    std::string out;
    for (size_t i = 1; i < names_.size(); ++i) out += names_[i] + "/";
    out += Narrow(key_);
    for (size_t at = out.find('\0'); at != std::string::npos; at = out.find('\0', at))
      out.replace(at, 1, "\\u0000");
    return out;
  }

  // "path:line:column" of the byte the parser stopped at.
  std::string PositionText(size_t position) const {
    size_t index = position > 0 ? position - 1 : 0;
    size_t line = 1, column = 1;
    if (text_) {
      if (index > text_->size()) index = text_->size();
      for (size_t i = 0; i < index; ++i) {
        if ((*text_)[i] == '\n') {
          ++line;
          column = 1;
        } else {
          ++column;
        }
      }
    }
    return path_ + ":" + std::to_string(line) + ":" + std::to_string(column);
  }

  XElement* root_;
  std::string path_;
  const std::string* text_ = nullptr;
  std::vector<XElement*> stack_;
  std::vector<std::string> names_;
  obs_host::WideString key_;
  std::string error_;
  bool done_ = false;
};

void AppendJsonString(std::string& out, const obs_host::WideString& text) {
  // Lone surrogates come out as U+FFFD here, so the file is always UTF-8.
  std::string utf8 = Narrow(text);
  out.push_back('"');
  for (char c : utf8) {
    unsigned char u = static_cast<unsigned char>(c);
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      default:
        if (u < 0x20) {
          char escape[8];
          snprintf(escape, sizeof escape, "\\u%04x", u);
          out += escape;
        } else {
          out.push_back(c);
        }
    }
  }
  out.push_back('"');
}

void AppendElement(std::string& out, const XElement* element, int depth) {
  const XElementData& data = XElementData::Of(element);
  if (data.items.empty() && data.children.empty()) {
    out += "{}";
    return;
  }
  std::string indent(static_cast<size_t>(depth + 1) * 2, ' ');
  out += "{\n";
  size_t i = 0, c = 0;
  bool first = true;
  // Merge the two lists back into insertion order.
  while (i < data.items.size() || c < data.children.size()) {
    if (!first) out += ",\n";
    first = false;
    out += indent;
    bool takeItem = c >= data.children.size() ||
                    (i < data.items.size() && data.items[i].order < data.children[c].order);
    if (takeItem) {
      AppendJsonString(out, data.items[i].key);
      out += ": ";
      AppendJsonString(out, data.items[i].value);
      ++i;
    } else {
      const XElement* child = data.children[c].element;
      AppendJsonString(out, XElementData::Of(child).name);
      out += ": ";
      AppendElement(out, child, depth + 1);
      ++c;
    }
  }
  out += "\n";
  out.append(static_cast<size_t>(depth) * 2, ' ');
  out += "}";
}

}  // namespace

struct XConfig::Impl {
  XElement* root = XElementData::NewElement(TEXT(""), nullptr);
  std::string path;
  std::string lastError;
  // Set when the file at `path` exists but could not be loaded.
  bool loadFailed = false;

  ~Impl() { XElementData::DeleteElement(root); }

  bool Fail(std::string message) {
    lastError = std::move(message);
    obs_host::detail::WriteHostLine(Wide("XConfig: " + lastError));
    return false;
  }

  bool Open(const char* file);
  bool Save();
};

bool XConfig::Impl::Open(const char* file) {
  if (!file || !*file) return Fail("(no file name): not loaded: no file name given");
  path = file;
  loadFailed = false;
  // A save that was cut off (the process killed) leaves its temporary file.
  std::vector<std::string> stale;
  obs_host::detail::RemoveStaleReplacements(path, stale);
  for (const std::string& temp : stale)
    obs_host::detail::WriteHostLine(
        Wide("XConfig: " + path + ": removed \"" + temp + "\", left by a save that did not finish"));
  FILE* in = obs_host::detail::OpenUtf8File(file, "rb");
  if (!in) {
    int error = errno;
    // A missing file holds nothing to protect; any other failure does.
    loadFailed = error != ENOENT;
    return Fail(path + ": not loaded: " + strerror(error));
  }
  std::string text;
  char buffer[65536];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, in)) > 0) text.append(buffer, n);
  bool readError = ferror(in) != 0;
  fclose(in);
  if (readError) {
    loadFailed = true;
    return Fail(path + ": not loaded: read error");
  }
  XElement* fresh = XElementData::NewElement(TEXT(""), nullptr);
  TreeBuilder builder(fresh, path);
  builder.SetText(&text);
  bool ok = nlohmann::ordered_json::sax_parse(text, &builder);
  if (!ok || !builder.error().empty()) {
    XElementData::DeleteElement(fresh);
    loadFailed = true;
    return Fail(builder.error().empty() ? path + ": not loaded: not a scene file"
                                        : builder.error());
  }
  // Take the new contents over into the existing root, so pointers to the
  // root stay good.
  XElementData& target = XElementData::Of(root);
  XElementData& source = XElementData::Of(fresh);
  std::swap(target.items, source.items);
  std::swap(target.children, source.children);
  std::swap(target.nextOrder, source.nextOrder);
  for (XElementData::Child& child : target.children) XElementData::Of(child.element).parent = root;
  for (XElementData::Child& child : source.children)
    XElementData::Of(child.element).parent = fresh;
  XElementData::DeleteElement(fresh);
  lastError.clear();
  return true;
}

bool XConfig::Impl::Save() {
  if (path.empty()) return Fail("(no file name): not saved: no file name set");
  if (loadFailed)
    return Fail(path + ": not saved: the file failed to load and would be lost");
  std::string text;
  AppendElement(text, root, 0);
  text += "\n";

  std::string error;
  if (!obs_host::detail::ReplaceWholeFile(path, text, error))
    return Fail(path + ": not saved: " + error);
  lastError.clear();
  return true;
}

XConfig::XConfig() : impl(new Impl) {}

XConfig::~XConfig() { delete impl; }

bool XConfig::Open(const char* path) {
  try {
    return impl->Open(path);
  } catch (const std::exception& e) {
    impl->loadFailed = true;
    impl->lastError = impl->path + ": not loaded: " + e.what();
    return false;
  } catch (...) {
    impl->loadFailed = true;
    impl->lastError = impl->path + ": not loaded";
    return false;
  }
}

bool XConfig::Save() {
  try {
    return impl->Save();
  } catch (...) {
    impl->lastError = impl->path + ": not saved: out of memory";
    return false;
  }
}

void XConfig::SetPath(const char* path) {
  impl->path = path ? path : "";
  impl->loadFailed = false;
}

XElement* XConfig::GetRootElement() { return impl->root; }

const char* XConfig::LastError() const { return impl->lastError.c_str(); }
