#pragma once
// Texts of the interface through SDL2_ttf, in one font that fontconfig finds and that covers the game's
// Chinese texts. Rendered texts are kept as textures while they are drawn; one not drawn for a while is
// let go.
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <tuple>

#include "platform/desktop/gpu.h"
#include "platform/layout.h"

struct _TTF_Font;

namespace cf::desktop {

// The file of a font covering Chinese (and Latin) text, found through fontconfig; empty if none is.
std::filesystem::path findChineseFont();

// Also the font's measure: lines are broken by wrapText with it, so the content check (which measures
// through the same class, without a window) sees the lines the window draws.
class TextCache : public TextMeasure {
  public:
    // Opens the font; false with the reason if there is none (a clear error at start).
    bool init(std::string& error);
    ~TextCache() override;
    // A white texture of `text` at `pixelSize`, wrapped at `wrapWidth` pixels (0: one line); empty texture
    // for an empty text.
    const Texture& get(const std::string& text, int pixelSize, int wrapWidth);
    float width(std::string_view line, int pixelSize) override;
    float lineHeight(int pixelSize) override;
    float lineSkip(int pixelSize) override;
    // Lets go of textures not drawn in the last few hundred frames.
    void endFrame();
    const std::filesystem::path& fontFile() const { return file_; }

  private:
    struct Entry {
        Texture texture;
        uint64_t lastUsed = 0;
    };
    _TTF_Font* fontAt(int pixelSize);
    std::filesystem::path file_;
    std::map<int, _TTF_Font*> fonts_;
    std::map<std::tuple<std::string, int, int>, Entry> entries_;
    uint64_t frame_ = 0;
};

}  // namespace cf::desktop
