#include "font_catalog.h"

#include <dlfcn.h>
#include <fontconfig/fontconfig.h>
#include <hb.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <tuple>
#include <unordered_map>
#include <vector>

#include <pango/pangofc-fontmap.h>

#include "layer_state.h"

namespace gdiplus_layer {
namespace {

constexpr const char kNameTableFile[] = "gdiplus-font-names.tsv";

struct Catalog {
  FcConfig* config = nullptr;
  PangoFontMap* fontMap = nullptr;
  PangoContext* contexts[2] = {nullptr, nullptr};  // [antialias]
  std::string tablePath;
  // Keyed by the name folded to ASCII lower case.
  std::unordered_map<std::string, std::string> names;
  std::unordered_map<std::string, std::pair<bool, std::string>> resolutions;
  std::map<std::tuple<std::string, bool, bool>, FamilyMetrics> metrics;
  std::set<std::string> unloadable;  // families already logged
  std::vector<std::pair<FontKey, PangoFontDescription*>> descriptions;
};

std::string LibraryDirectory() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&LibraryDirectory), &info) == 0 || !info.dli_fname)
    return std::string();
  char resolved[PATH_MAX];
  if (!realpath(info.dli_fname, resolved)) return std::string();
  std::string path(resolved);
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash);
}

std::string FoldAscii(const std::string& s) {
  std::string out = s;
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

std::string Trim(const std::string& s) {
  size_t b = s.find_first_not_of(" \t\r");
  if (b == std::string::npos) return std::string();
  size_t e = s.find_last_not_of(" \t\r");
  return s.substr(b, e - b + 1);
}

// "name<TAB>family" lines, perhaps with a third field for the Wine stage;
// "#" comments and blank lines skipped, anything else without both fields
// logged and skipped.
bool LoadNameTable(const std::string& path, std::unordered_map<std::string, std::string>* names) {
  FILE* file = std::fopen(path.c_str(), "r");
  if (!file) return false;
  char buffer[1024];
  int lineNumber = 0;
  std::string line;
  while (std::fgets(buffer, sizeof buffer, file)) {
    line += buffer;
    if (!line.empty() && line.back() != '\n' && !std::feof(file)) continue;
    ++lineNumber;
    if (!line.empty() && line.back() == '\n') line.pop_back();
    std::string text = line;
    line.clear();
    if (Trim(text).empty() || Trim(text)[0] == '#') continue;
    size_t tab = text.find('\t');
    std::string name = tab == std::string::npos ? std::string() : Trim(text.substr(0, tab));
    std::string family;
    if (tab != std::string::npos) {
      size_t end = text.find('\t', tab + 1);
      family = Trim(text.substr(tab + 1, end == std::string::npos ? std::string::npos
                                                                  : end - tab - 1));
    }
    if (name.empty() || family.empty()) {
      LogLine("%s:%d: not \"name<TAB>family\"; line skipped", path.c_str(), lineNumber);
      continue;
    }
    (*names)[FoldAscii(name)] = family;
  }
  std::fclose(file);
  return true;
}

PangoContext* MakeContext(PangoFontMap* map, bool antialias) {
  PangoContext* context = pango_font_map_create_context(map);
  cairo_font_options_t* options = cairo_font_options_create();
  cairo_font_options_set_antialias(options, antialias ? CAIRO_ANTIALIAS_GRAY
                                                      : CAIRO_ANTIALIAS_NONE);
  cairo_font_options_set_subpixel_order(options, CAIRO_SUBPIXEL_ORDER_DEFAULT);
  cairo_font_options_set_hint_style(options, CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_hint_metrics(options, CAIRO_HINT_METRICS_OFF);
  pango_cairo_context_set_font_options(context, options);
  cairo_font_options_destroy(options);
  pango_context_set_round_glyph_positions(context, FALSE);
  pango_context_set_base_dir(context, PANGO_DIRECTION_LTR);
  // Han characters take their Simplified Chinese forms, whatever the locale.
  pango_context_set_language(context, pango_language_from_string("zh-cn"));
  return context;
}

Catalog& TheCatalog() {
  static Catalog* catalog = [] {
    auto* c = new Catalog;
    c->config = FcInitLoadConfigAndFonts();
    std::string dir = LibraryDirectory();
    std::string path = dir.empty() ? std::string() : dir + "/" + kNameTableFile;
    if (!path.empty() && LoadNameTable(path, &c->names)) {
      c->tablePath = path;
    } else {
      LogLine("no font name table beside the library (%s); face names resolve only to "
              "installed families",
              path.empty() ? kNameTableFile : path.c_str());
    }
    c->fontMap = pango_cairo_font_map_new();
    pango_fc_font_map_set_config(PANGO_FC_FONT_MAP(c->fontMap), c->config);
    c->contexts[0] = MakeContext(c->fontMap, false);
    c->contexts[1] = MakeContext(c->fontMap, true);
    return c;
  }();
  return *catalog;
}

bool SameName(const char* a, const char* b) {
  return FcStrCmpIgnoreCase(reinterpret_cast<const FcChar8*>(a),
                            reinterpret_cast<const FcChar8*>(b)) == 0;
}

FcPattern* MatchFamily(Catalog& c, const std::string& family, bool bold) {
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
  FcPatternAddInteger(pattern, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
  FcConfigSubstitute(c.config, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(c.config, pattern, &result);
  FcPatternDestroy(pattern);
  return match;
}

// The installed family spelled `name` (case-insensitively), as fontconfig
// spells it.
bool InstalledFamily(Catalog& c, const std::string& name, std::string* family) {
  FcPattern* match = MatchFamily(c, name, false);
  if (!match) return false;
  bool found = false;
  FcChar8* value = nullptr;
  for (int i = 0; !found && FcPatternGetString(match, FC_FAMILY, i, &value) == FcResultMatch;
       ++i) {
    const char* offered = reinterpret_cast<const char*>(value);
    if (SameName(offered, name.c_str())) {
      *family = offered;
      found = true;
    }
  }
  FcPatternDestroy(match);
  return found;
}

bool Resolve(Catalog& c, const std::string& name, std::string* family) {
  if (name.empty()) return false;
  Count().familyLookups++;
  auto entry = c.names.find(FoldAscii(name));
  if (entry != c.names.end()) {
    if (InstalledFamily(c, entry->second, family)) return true;
    LogLine("face name \"%s\" stands for \"%s\", which is not installed", name.c_str(),
            entry->second.c_str());
    return false;
  }
  return InstalledFamily(c, name, family);
}

int ReadInt16(const char* data, unsigned length, unsigned offset, bool* ok) {
  if (offset + 2 > length) {
    *ok = false;
    return 0;
  }
  auto hi = static_cast<unsigned char>(data[offset]);
  auto lo = static_cast<unsigned char>(data[offset + 1]);
  return static_cast<int16_t>(static_cast<uint16_t>((hi << 8) | lo));
}

int ReadUint16(const char* data, unsigned length, unsigned offset, bool* ok) {
  return static_cast<uint16_t>(ReadInt16(data, length, offset, ok));
}

// FontFamily's metrics from the face's own tables (see font_catalog.h).
bool ReadMetrics(hb_face_t* face, FamilyMetrics* out) {
  unsigned upem = hb_face_get_upem(face);
  if (upem == 0 || upem > 16384) return false;
  hb_blob_t* hhea = hb_face_reference_table(face, HB_TAG('h', 'h', 'e', 'a'));
  hb_blob_t* os2 = hb_face_reference_table(face, HB_TAG('O', 'S', '/', '2'));
  unsigned hheaLength = 0, os2Length = 0;
  const char* h = hb_blob_get_data(hhea, &hheaLength);
  const char* o = hb_blob_get_data(os2, &os2Length);
  bool ok = true;
  int hheaAscent = ReadInt16(h, hheaLength, 4, &ok);
  int hheaDescent = ReadInt16(h, hheaLength, 6, &ok);
  int hheaGap = ReadInt16(h, hheaLength, 8, &ok);
  bool haveWin = true;
  int winAscent = ReadUint16(o, os2Length, 74, &haveWin);
  int winDescent = ReadUint16(o, os2Length, 76, &haveWin);
  hb_blob_destroy(hhea);
  hb_blob_destroy(os2);
  if (!ok) return false;
  int ascent = hheaAscent;
  int descent = -hheaDescent;
  if (ascent + descent <= 0) return false;
  int gdiCell = haveWin && winAscent + winDescent > 0 ? winAscent + winDescent : ascent + descent;
  out->emHeight = static_cast<int>(upem);
  out->cellAscent = ascent;
  out->cellDescent = descent;
  out->lineSpacing = ascent + descent + (hheaGap > 0 ? hheaGap : 0);
  out->gdiCell = gdiCell;
  return true;
}

}  // namespace

bool ResolveFaceName(const std::string& faceUtf8, std::string* family) {
  std::lock_guard<std::recursive_mutex> guard(TextStackLock());
  Catalog& c = TheCatalog();
  auto it = c.resolutions.find(faceUtf8);
  if (it == c.resolutions.end()) {
    std::string resolved;
    bool ok = Resolve(c, faceUtf8, &resolved);
    // Bound the cache: face names come from user settings.
    if (c.resolutions.size() > 4096) c.resolutions.clear();
    it = c.resolutions.emplace(faceUtf8, std::make_pair(ok, resolved)).first;
  }
  if (!it->second.first) return false;
  if (family) *family = it->second.second;
  return true;
}

const FamilyMetrics& MetricsOf(const std::string& family, bool bold, bool italic) {
  std::lock_guard<std::recursive_mutex> guard(TextStackLock());
  Catalog& c = TheCatalog();
  auto key = std::make_tuple(family, bold, italic);
  auto it = c.metrics.find(key);
  if (it != c.metrics.end()) return it->second;

  FamilyMetrics metrics;
  bool read = false;
  PangoFontDescription* d = pango_font_description_new();
  pango_font_description_set_family(d, family.c_str());
  pango_font_description_set_weight(d, bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
  pango_font_description_set_style(d, italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
  pango_font_description_set_absolute_size(d, 1000.0 * PANGO_SCALE);
  PangoFont* font = pango_font_map_load_font(c.fontMap, c.contexts[1], d);
  if (font) {
    hb_font_t* hbFont = pango_font_get_hb_font(font);
    hb_face_t* face = hbFont ? hb_font_get_face(hbFont) : nullptr;
    if (face && hb_face_get_glyph_count(face) > 0) read = ReadMetrics(face, &metrics);
    g_object_unref(font);
  }
  pango_font_description_free(d);
  if (!read && c.unloadable.insert(family).second)
    LogLine("the font file of \"%s\" could not be read; its text takes the fallback faces and "
            "Arial's metrics",
            family.c_str());
  return c.metrics.emplace(key, metrics).first->second;
}

std::string FaceFile(const std::string& family, bool bold, bool* synthetic) {
  std::lock_guard<std::recursive_mutex> guard(TextStackLock());
  Catalog& c = TheCatalog();
  FcPattern* match = MatchFamily(c, family, bold);
  std::string file;
  if (synthetic) *synthetic = false;
  if (!match) return file;
  FcChar8* value = nullptr;
  if (FcPatternGetString(match, FC_FILE, 0, &value) == FcResultMatch)
    file = reinterpret_cast<const char*>(value);
  FcBool embolden = FcFalse;
  if (synthetic && FcPatternGetBool(match, FC_EMBOLDEN, 0, &embolden) == FcResultMatch)
    *synthetic = embolden == FcTrue;
  FcPatternDestroy(match);
  return file;
}

const std::string& EmojiFaceFile() {
  // Looked up once, by the first layout with an emoji (under the text
  // stack's lock), before any picture of one is drawn.
  static const std::string* file = [] {
    std::lock_guard<std::recursive_mutex> guard(TextStackLock());
    Catalog& c = TheCatalog();
    std::string family;
    auto* path = new std::string;
    if (InstalledFamily(c, kEmojiFamily, &family))
      *path = FaceFile(family, false, nullptr);
    if (path->empty())
      LogLine("the colour emoji face \"%s\" is not installed (Debian package "
              "fonts-noto-color-emoji); emoji take whatever face has them",
              kEmojiFamily);
    return path;
  }();
  return *file;
}

bool IsEmojiFont(PangoFont* font) {
  if (!font) return false;
  PangoFontDescription* d = pango_font_describe(font);
  const char* family = d ? pango_font_description_get_family(d) : nullptr;
  bool emoji = family && SameName(family, kEmojiFamily);
  if (d) pango_font_description_free(d);
  return emoji;
}

const PangoFontDescription* DescriptionFor(const FontKey& key) {
  std::lock_guard<std::recursive_mutex> guard(TextStackLock());
  Catalog& c = TheCatalog();
  for (auto& entry : c.descriptions)
    if (entry.first == key) return entry.second;
  PangoFontDescription* d = pango_font_description_new();
  std::string families = key.family;
  if (!SameName(key.family.c_str(), kCjkFallbackFamily))
    families += std::string(",") + kCjkFallbackFamily;
  pango_font_description_set_family(d, families.c_str());
  pango_font_description_set_weight(d, key.bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
  pango_font_description_set_style(d, key.italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
  pango_font_description_set_absolute_size(d, static_cast<double>(key.emPixels) * PANGO_SCALE);
  // A handful of keys is normal use; many means sizes keep changing.
  if (c.descriptions.size() >= 64) {
    pango_font_description_free(c.descriptions.front().second);
    c.descriptions.erase(c.descriptions.begin());
  }
  c.descriptions.emplace_back(key, d);
  return d;
}

PangoContext* LayoutContext(bool antialias) {
  std::lock_guard<std::recursive_mutex> guard(TextStackLock());
  return TheCatalog().contexts[antialias ? 1 : 0];
}

const std::string& NameTablePath() {
  std::lock_guard<std::recursive_mutex> guard(TextStackLock());
  return TheCatalog().tablePath;
}

}  // namespace gdiplus_layer
