/*
 * Chooses the font file and face index that Painter stores at construction and opens at each pixel
 * size. An environment override wins; otherwise fontconfig patterns are tried in turn until one
 * yields a face holding both probe characters.
 */
#include "engine/sdl/font.h"

#include <fontconfig/fontconfig.h>

#include <cstdlib>
#include <filesystem>
#include <stdexcept>

namespace eng::sdl {

namespace {

// Matches a pattern and keeps the result only if it can draw Chinese (fontconfig always
// returns some font, often a Latin fallback).
bool match(FcConfig* cfg, const char* pattern, FontFile& out) {
  FcPattern* pat = FcNameParse(reinterpret_cast<const FcChar8*>(pattern));
  if (!pat) return false;
  // Both substitutions must precede FcFontMatch, which expects a pattern with config rules and
  // defaults filled in.
  FcConfigSubstitute(cfg, pat, FcMatchPattern);
  FcDefaultSubstitute(pat);
  FcResult res = FcResultNoMatch;
  FcPattern* font = FcFontMatch(cfg, pat, &res);
  FcPatternDestroy(pat);
  if (!font) return false;
  bool ok = false;
  FcChar8* file = nullptr;
  FcCharSet* cs = nullptr;
  int index = 0;
  if (FcPatternGetString(font, FC_FILE, 0, &file) == FcResultMatch &&
      FcPatternGetCharSet(font, FC_CHARSET, 0, &cs) == FcResultMatch &&
      FcCharSetHasChar(cs, 0x4FEE) && FcCharSetHasChar(cs, 0x4ED9)) {  // 修, 仙
    FcPatternGetInteger(font, FC_INDEX, 0, &index);
    // The string belongs to the pattern, so it is copied before FcPatternDestroy below.
    out.path = reinterpret_cast<const char*>(file);
    out.index = index;
    ok = true;
  }
  FcPatternDestroy(font);
  return ok;
}

}  // namespace

FontFile find_cjk_font() {
  // An empty variable counts as unset. A named file gets face 0 and no glyph check.
  if (const char* env = std::getenv("XIUXIAN_FONT"); env && *env) {
    if (!std::filesystem::exists(env))
      throw std::runtime_error(std::string("XIUXIAN_FONT names no file: ") + env);
    return {env, 0};
  }
  FcConfig* cfg = FcInitLoadConfigAndFonts();
  if (!cfg) throw std::runtime_error("fontconfig could not be initialised");
  FontFile f;
  // Stops at the first success; a failed match leaves f untouched.
  bool found = match(cfg, "WenQuanYi Micro Hei", f) || match(cfg, ":lang=zh-cn", f) ||
               match(cfg, ":lang=zh", f);
  // Released before the throw, so failure does not leak it.
  FcConfigDestroy(cfg);
  if (!found)
    throw std::runtime_error(
        "no font with Chinese glyphs found through fontconfig; install fonts-wqy-microhei "
        "(scripts/setup does) or set XIUXIAN_FONT to a .ttf/.ttc file");
  return f;
}

}  // namespace eng::sdl
