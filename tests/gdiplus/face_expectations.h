// The face names users type and the family each must draw in, written out
// here rather than read from the layer's name table, so that a wrong or
// lost table line shows as a failure.
#pragma once

#include <code_point_decoding.h>

#include <string>
#include <vector>

namespace gdiplus_test {

enum class FaceKind { CjkSans, CjkSerif, Kai, Latin, Symbols };

struct FaceExpectation {
  const char16_t* face;
  const char* family;
  FaceKind kind;
};

inline const std::vector<FaceExpectation>& WindowsFaces() {
  static const std::vector<FaceExpectation> faces = {
      {u"微软雅黑", "Noto Sans CJK SC", FaceKind::CjkSans},
      {u"Microsoft YaHei", "Noto Sans CJK SC", FaceKind::CjkSans},
      {u"microsoft yahei", "Noto Sans CJK SC", FaceKind::CjkSans},
      {u"Microsoft YaHei UI", "Noto Sans CJK SC", FaceKind::CjkSans},
      {u"等线", "Noto Sans CJK SC", FaceKind::CjkSans},
      {u"DengXian", "Noto Sans CJK SC", FaceKind::CjkSans},
      {u"黑体", "Noto Sans CJK SC", FaceKind::CjkSans},
      {u"SimHei", "Noto Sans CJK SC", FaceKind::CjkSans},
      {u"幼圆", "Noto Sans CJK SC", FaceKind::CjkSans},
      {u"宋体", "Noto Serif CJK SC", FaceKind::CjkSerif},
      {u"SimSun", "Noto Serif CJK SC", FaceKind::CjkSerif},
      {u"新宋体", "Noto Serif CJK SC", FaceKind::CjkSerif},
      {u"NSimSun", "Noto Serif CJK SC", FaceKind::CjkSerif},
      {u"仿宋", "Noto Serif CJK SC", FaceKind::CjkSerif},
      {u"FangSong", "Noto Serif CJK SC", FaceKind::CjkSerif},
      {u"楷体", "LXGW WenKai", FaceKind::Kai},
      {u"KaiTi", "LXGW WenKai", FaceKind::Kai},
      {u"隶书", "LXGW WenKai", FaceKind::Kai},
      {u"Microsoft JhengHei", "Noto Sans CJK TC", FaceKind::CjkSans},
      {u"微軟正黑體", "Noto Sans CJK TC", FaceKind::CjkSans},
      {u"PMingLiU", "Noto Serif CJK TC", FaceKind::CjkSerif},
      {u"MingLiU", "Noto Serif CJK TC", FaceKind::CjkSerif},
      {u"Arial", "Liberation Sans", FaceKind::Latin},
      {u"arial", "Liberation Sans", FaceKind::Latin},
      {u"Arial Black", "Liberation Sans", FaceKind::Latin},
      {u"Calibri", "Carlito", FaceKind::Latin},
      {u"Cambria", "Caladea", FaceKind::Latin},
      {u"Consolas", "DejaVu Sans Mono", FaceKind::Latin},
      {u"Courier New", "Liberation Mono", FaceKind::Latin},
      {u"Georgia", "DejaVu Serif", FaceKind::Latin},
      {u"Impact", "DejaVu Sans Condensed", FaceKind::Latin},
      {u"Lucida Console", "DejaVu Sans Mono", FaceKind::Latin},
      {u"Segoe UI", "DejaVu Sans", FaceKind::Latin},
      {u"Segoe UI Emoji", "Symbola", FaceKind::Symbols},
      {u"Tahoma", "DejaVu Sans", FaceKind::Latin},
      {u"Times New Roman", "Liberation Serif", FaceKind::Latin},
      {u"Trebuchet MS", "DejaVu Sans", FaceKind::Latin},
      {u"Verdana", "DejaVu Sans", FaceKind::Latin},
      {u"Comic Sans MS", "Comic Neue", FaceKind::Latin},
  };
  return faces;
}

// One name for each distinct family above: every face the layer ships.
inline std::vector<std::u16string> ShippedFaceNames() {
  std::vector<std::u16string> names;
  std::vector<std::string> seen;
  for (const FaceExpectation& f : WindowsFaces()) {
    bool known = false;
    for (const std::string& s : seen) known = known || s == f.family;
    if (known) continue;
    seen.emplace_back(f.family);
    names.emplace_back(f.face);
  }
  return names;
}

inline std::string Utf8(const std::u16string& s) { return code_point_decoding::Utf16ToUtf8(s); }

}  // namespace gdiplus_test
