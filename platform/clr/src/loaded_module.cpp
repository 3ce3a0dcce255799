#include "loaded_module.h"

#include <code_point_encoding.h>

#include "clr_state.h"

namespace clrlayer {
namespace {

bool IsIdentifierChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

}  // namespace

std::string ExportPrefix(const std::string& typeName) {
  if (typeName.empty()) return std::string();
  std::string name;
  for (char c : typeName) {
    if (c == '.') {
      name += '_';
    } else if (IsIdentifierChar(c)) {
      name += c;
    } else {
      return std::string();
    }
  }
  return name + "__";
}

std::string ExportName(const std::string& typeName, const std::string& methodName) {
  if (methodName.empty()) return std::string();
  std::string name = ExportPrefix(typeName);
  if (name.empty()) return std::string();
  for (char c : methodName) {
    if (!IsIdentifierChar(c)) return std::string();
    name += c;
  }
  return name;
}

bool WideToUtf8(LPCWSTR text, std::string& out) {
  out.clear();
  for (size_t i = 0; text[i] != 0; ++i) {
    char32_t c = text[i];
    if (c >= 0xD800 && c < 0xDC00) {
      const char32_t low = text[i + 1];
      if (low < 0xDC00 || low >= 0xE000) return false;
      c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
      ++i;
    } else if (c >= 0xDC00 && c < 0xE000) {
      return false;
    }
    code_point_encoding::AppendUtf8(out, c);
  }
  return true;
}

}  // namespace clrlayer
