/*
 * Finds one font file through fontconfig and turns texts drawn in it into cached textures, also
 * answering the measuring questions that line breaking asks. init must succeed first, since it
 * sets the font path from which sizes are opened on demand. A draw asks get, which returns a kept
 * texture or breaks, renders and uploads the text. Each use stamps the entry with the frame
 * counter, which endFrame advances and compares to drop old entries. Measuring touches only the
 * fonts, so it works without any upload.
 */
#include "platform/desktop/text.h"

#include <SDL.h>
#include <SDL_ttf.h>
#include <fmt/format.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include "platform/desktop/desktop.h"
#include "platform/log.h"

namespace cf::desktop {

namespace {
// A character of the game's own texts ("没有广告视频，请稍后再试。"): a font without it cannot show them.
constexpr FcChar32 kChineseProbe = 0x6CA1;  // 没
// The English texts need every printable character of ASCII, and the typographic marks they use.
bool coversEnglish(FcCharSet* cs) {
    // Runs from the space 0x20 to the tilde 0x7E; 0x7F is the delete control character, which no
    // font needs to draw.
    for (FcChar32 c = 0x20; c < 0x7F; ++c) {
        if (!FcCharSetHasChar(cs, c)) return false;
    }
    for (FcChar32 c : {0x2019u, 0x2026u}) {  // ’ …
        if (!FcCharSetHasChar(cs, c)) return false;
    }
    return true;
}
// Counted in calls of endFrame: 300 is about five seconds at 60 frames a second.
constexpr uint64_t kKeepFrames = 300;
}  // namespace

}  // namespace cf::desktop

namespace cf {

std::unique_ptr<TextMeasure> openWindowFont(std::string& error) {
    auto cache = std::make_unique<desktop::TextCache>();
    if (!cache->init(error)) return nullptr;
    return cache;
}

}  // namespace cf

namespace cf::desktop {

std::filesystem::path findChineseFont() {
    FcConfig* config = FcInitLoadConfigAndFonts();
    if (!config) return {};
    std::filesystem::path found;
    FcPattern* pattern = FcPatternCreate();
    FcPatternAddString(pattern, FC_LANG, reinterpret_cast<const FcChar8*>("zh-cn"));
    FcCharSet* wanted = FcCharSetCreate();
    FcCharSetAddChar(wanted, kChineseProbe);
    FcPatternAddCharSet(pattern, FC_CHARSET, wanted);
    // Both substitutions must come before the sort: they apply the system's font rules and fill in
    // the defaults that fontconfig's matching expects.
    FcConfigSubstitute(config, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    // Sorted by how well each font fits: the first one that truly has the character and is a file
    // SDL2_ttf can open (TrueType or OpenType outlines) wins.
    FcFontSet* fonts = FcFontSort(config, pattern, FcFalse, nullptr, &result);
    for (int i = 0; fonts && i < fonts->nfont && found.empty(); ++i) {
        FcCharSet* cs = nullptr;
        FcChar8* file = nullptr;
        FcBool outline = FcFalse;
        // The language and characters asked for only steer the sorting, so a listed font may still
        // lack them; its real character set is checked here. The set belongs to the font's pattern
        // and is not destroyed by us.
        if (FcPatternGetCharSet(fonts->fonts[i], FC_CHARSET, 0, &cs) != FcResultMatch) continue;
        if (!FcCharSetHasChar(cs, kChineseProbe) || !coversEnglish(cs)) continue;
        // Only a font that says it has no outlines is passed over; one that leaves the property
        // out is still accepted.
        if (FcPatternGetBool(fonts->fonts[i], FC_OUTLINE, 0, &outline) == FcResultMatch && !outline) continue;
        // The string belongs to the font set, so it is copied into the path before the set is
        // destroyed below.
        if (FcPatternGetString(fonts->fonts[i], FC_FILE, 0, &file) == FcResultMatch && file)
            found = reinterpret_cast<const char*>(file);
    }
    if (fonts) FcFontSetDestroy(fonts);
    FcCharSetDestroy(wanted);
    FcPatternDestroy(pattern);
    FcConfigDestroy(config);
    return found;
}

bool TextCache::init(std::string& error) {
    file_ = findChineseFont();
    if (file_.empty()) {
        error =
            "no font covering Chinese and English text was found through fontconfig (on Debian: apt-get "
            "install "
            "fonts-wqy-microhei, listed in scripts/packages.txt)";
        return false;
    }
    if (!TTF_WasInit() && TTF_Init() != 0) {
        error = fmt::format("SDL2_ttf: {}", TTF_GetError());
        return false;
    }
    // Opening one size proves that the file is usable while an error can still be reported; the
    // opened font stays in the cache.
    if (!fontAt(24)) {
        error = fmt::format("font {} cannot be opened: {}", file_.string(), TTF_GetError());
        return false;
    }
    logf("desktop: texts in {}", file_.string());
    return true;
}

TextCache::~TextCache() {
    for (auto& [key, e] : entries_) freeTexture(e.texture);
    for (auto& [size, f] : fonts_) TTF_CloseFont(f);
    if (TTF_WasInit()) TTF_Quit();
}

TTF_Font* TextCache::fontAt(int pixelSize) {
    // Sizes beyond the range share the font at its limit: 2 opens as 4, and 900 as 400. A failed
    // open is not remembered, so the next call tries again.
    pixelSize = std::clamp(pixelSize, 4, 400);
    auto it = fonts_.find(pixelSize);
    if (it != fonts_.end()) return it->second;
    TTF_Font* f = TTF_OpenFont(file_.c_str(), pixelSize);
    if (f) fonts_[pixelSize] = f;
    return f;
}

const Texture& TextCache::get(const std::string& text, int pixelSize, int wrapWidth) {
    static const Texture kNone;
    if (text.empty()) return kNone;
    auto key = std::make_tuple(text, pixelSize, wrapWidth);
    auto it = entries_.find(key);
    if (it != entries_.end()) {
        it->second.lastUsed = frame_;
        return it->second.texture;
    }
    // The entry exists before anything is rendered, so each failure below leaves an empty texture
    // cached, and the text is not rendered again while it keeps being asked for. Map nodes do not
    // move, so the returned reference holds until endFrame drops the entry.
    Entry& e = entries_[key];
    e.lastUsed = frame_;
    TTF_Font* font = fontAt(pixelSize);
    if (!font) return e.texture;
    const SDL_Color white{255, 255, 255, 255};
    // Broken into lines here, not by the library, so the measure and the picture agree; lines are centred.
    const std::vector<std::string> lines = wrapText(text, pixelSize, float(wrapWidth), *this);
    std::string joined;
    for (size_t k = 0; k < lines.size(); ++k) joined += (k ? "\n" : "") + lines[k];
    TTF_SetFontWrappedAlign(font, TTF_WRAPPED_ALIGN_CENTER);
    // A wrap length of 0 makes the library break only at the newlines put in above. A single space
    // stands in for an empty result, because SDL2_ttf refuses text of zero width.
    SDL_Surface* s = joined.find('\n') != std::string::npos
                         ? TTF_RenderUTF8_Blended_Wrapped(font, joined.c_str(), white, 0)
                         : TTF_RenderUTF8_Blended(font, joined.empty() ? " " : joined.c_str(), white);
    if (!s) return e.texture;
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_ABGR8888, 0);
    SDL_FreeSurface(s);
    if (!rgba) return e.texture;
    std::vector<uint8_t> pixels(size_t(rgba->w) * size_t(rgba->h) * 4);
    for (int y = 0; y < rgba->h; ++y) {
        // Copied row by row because a surface's pitch may include padding after the pixels, while
        // the upload buffer is packed at width times 4 bytes.
        std::memcpy(pixels.data() + size_t(y) * size_t(rgba->w) * 4,
                    static_cast<const uint8_t*>(rgba->pixels) + size_t(y) * size_t(rgba->pitch),
                    size_t(rgba->w) * 4);
    }
    e.texture = uploadTexture(pixels.data(), rgba->w, rgba->h);
    SDL_FreeSurface(rgba);
    return e.texture;
}

float TextCache::width(std::string_view line, int pixelSize) {
    TTF_Font* font = fontAt(pixelSize);
    if (!font || line.empty()) return 0;
    int w = 0, h = 0;
    // The view need not end in a zero byte, which the C function relies on, hence the copy.
    if (TTF_SizeUTF8(font, std::string(line).c_str(), &w, &h) != 0) return 0;
    return float(w);
}

float TextCache::lineHeight(int pixelSize) {
    TTF_Font* font = fontAt(pixelSize);
    return font ? float(TTF_FontHeight(font)) : 0;
}

float TextCache::lineSkip(int pixelSize) {
    TTF_Font* font = fontAt(pixelSize);
    return font ? float(TTF_FontLineSkip(font)) : 0;
}

void TextCache::endFrame() {
    ++frame_;
    // Sweeps once in 60 frames, so an entry goes 301 to 360 frames after its last use: one last
    // used at frame 10 survives the sweep at 300 (290 frames old) and goes at 360.
    if (frame_ % 60 != 0) return;
    for (auto it = entries_.begin(); it != entries_.end();) {
        if (frame_ - it->second.lastUsed > kKeepFrames) {
            freeTexture(it->second.texture);
            it = entries_.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace cf::desktop
