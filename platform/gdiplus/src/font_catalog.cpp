#include "font_catalog.h"

#include <dlfcn.h>
#include <fontconfig/fontconfig.h>
#include <hb-ot.h>
#include <pango/pangofc-fontmap.h>
#include <unistd.h>

#include <climits>
#include <cstdlib>
#include <map>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "layer_state.h"

namespace gdiplus_layer {
namespace {

constexpr const char kAliasFileName[] = "gdiplus-fonts.conf";

struct Catalog {
  FcConfig* config = nullptr;       // system fonts + aliases: what Pango matches in
  FcConfig* aliasConfig = nullptr;  // the alias file alone: tells an alias's targets
  PangoFontMap* fontMap = nullptr;
  PangoContext* contexts[2] = {nullptr, nullptr};  // [antialias]
  std::string aliasPath;
  std::unordered_map<std::string, std::pair<bool, std::string>> resolutions;
  std::map<std::tuple<std::string, bool, bool>, double> cellPerEm;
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
    std::string path = dir.empty() ? std::string() : dir + "/" + kAliasFileName;
    if (!path.empty() && access(path.c_str(), R_OK) == 0) {
      const FcChar8* file = reinterpret_cast<const FcChar8*>(path.c_str());
      if (FcConfigParseAndLoad(c->config, file, FcTrue)) {
        c->aliasPath = path;
        c->aliasConfig = FcConfigCreate();
        if (!FcConfigParseAndLoad(c->aliasConfig, file, FcTrue)) {
          FcConfigDestroy(c->aliasConfig);
          c->aliasConfig = nullptr;
        }
      } else {
        LogLine("font aliases in %s could not be loaded; Windows face names resolve only to "
                "installed families",
                path.c_str());
      }
    } else {
      LogLine("no font alias file beside the library (%s); Windows face names resolve only to "
              "installed families",
              path.empty() ? kAliasFileName : path.c_str());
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

// The families the shipped aliases put before `name`.
std::vector<std::string> AliasTargets(Catalog& c, const std::string& name) {
  std::vector<std::string> targets;
  if (!c.aliasConfig) return targets;
  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(name.c_str()));
  FcConfigSubstitute(c.aliasConfig, pattern, FcMatchPattern);
  FcChar8* value = nullptr;
  for (int i = 0; FcPatternGetString(pattern, FC_FAMILY, i, &value) == FcResultMatch; ++i) {
    const char* family = reinterpret_cast<const char*>(value);
    if (SameName(family, name.c_str())) break;
    targets.emplace_back(family);
  }
  FcPatternDestroy(pattern);
  return targets;
}

bool Resolve(Catalog& c, const std::string& name, std::string* family) {
  if (name.empty()) return false;
  Count().familyLookups++;
  std::vector<std::string> accepted = AliasTargets(c, name);
  accepted.insert(accepted.begin(), name);

  FcPattern* pattern = FcPatternCreate();
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(name.c_str()));
  FcConfigSubstitute(c.config, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(c.config, pattern, &result);
  FcPatternDestroy(pattern);
  if (!match) return false;

  bool found = false;
  FcChar8* value = nullptr;
  for (int i = 0; !found && FcPatternGetString(match, FC_FAMILY, i, &value) == FcResultMatch;
       ++i) {
    const char* offered = reinterpret_cast<const char*>(value);
    for (const std::string& want : accepted) {
      if (SameName(offered, want.c_str())) {
        *family = offered;
        found = true;
        break;
      }
    }
  }
  FcPatternDestroy(match);
  return found;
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

double CellHeightPerEm(const std::string& family, bool bold, bool italic) {
  std::lock_guard<std::recursive_mutex> guard(TextStackLock());
  Catalog& c = TheCatalog();
  auto key = std::make_tuple(family, bold, italic);
  auto it = c.cellPerEm.find(key);
  if (it != c.cellPerEm.end()) return it->second;

  double ratio = 0.0;
  PangoFontDescription* d = pango_font_description_new();
  pango_font_description_set_family(d, family.c_str());
  pango_font_description_set_weight(d, bold ? PANGO_WEIGHT_BOLD : PANGO_WEIGHT_NORMAL);
  pango_font_description_set_style(d, italic ? PANGO_STYLE_ITALIC : PANGO_STYLE_NORMAL);
  pango_font_description_set_absolute_size(d, 1000.0 * PANGO_SCALE);
  PangoFont* font = pango_font_map_load_font(c.fontMap, c.contexts[1], d);
  if (font) {
    hb_font_t* hbFont = pango_font_get_hb_font(font);
    hb_face_t* face = hbFont ? hb_font_get_face(hbFont) : nullptr;
    if (face) {
      // Windows' cell: usWinAscent + usWinDescent, in font units.
      hb_font_t* unscaled = hb_font_create(face);
      hb_position_t ascent = 0, descent = 0;
      if (hb_ot_metrics_get_position(unscaled, HB_OT_METRICS_TAG_HORIZONTAL_CLIPPING_ASCENT,
                                     &ascent) &&
          hb_ot_metrics_get_position(unscaled, HB_OT_METRICS_TAG_HORIZONTAL_CLIPPING_DESCENT,
                                     &descent)) {
        unsigned upem = hb_face_get_upem(face);
        if (upem > 0 && ascent + descent > 0)
          ratio = static_cast<double>(ascent + descent) / upem;
      }
      hb_font_destroy(unscaled);
    }
    if (ratio <= 0.0) {
      PangoFontMetrics* metrics = pango_font_get_metrics(font, nullptr);
      double cell = static_cast<double>(pango_font_metrics_get_ascent(metrics)) +
                    pango_font_metrics_get_descent(metrics);
      pango_font_metrics_unref(metrics);
      ratio = cell / (1000.0 * PANGO_SCALE);
    }
    g_object_unref(font);
  }
  pango_font_description_free(d);
  if (!(ratio > 0.1 && ratio < 10.0)) ratio = 1.15;  // a broken font: keep sizes sane
  c.cellPerEm.emplace(key, ratio);
  return ratio;
}

const PangoFontDescription* DescriptionFor(const FontKey& key) {
  std::lock_guard<std::recursive_mutex> guard(TextStackLock());
  Catalog& c = TheCatalog();
  for (auto& entry : c.descriptions)
    if (entry.first == key) return entry.second;
  PangoFontDescription* d = pango_font_description_new();
  pango_font_description_set_family(d, key.family.c_str());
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

const std::string& AliasFilePath() {
  std::lock_guard<std::recursive_mutex> guard(TextStackLock());
  return TheCatalog().aliasPath;
}

}  // namespace gdiplus_layer
