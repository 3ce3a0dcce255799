#include "loaded_module.h"

#include <code_point_decoding.h>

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
  size_t length = 0;
  while (text[length] != 0) ++length;
  return !code_point_decoding::Utf16ToUtf8(text, length, out);
}

}  // namespace clrlayer
