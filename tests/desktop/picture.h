#pragma once
// A screenshot read back for the desktop tests: pixels by position (from the top left, as on screen) and
// counts of pixels in a region that pass a test. Pictures are checked by region and colour, never byte
// for byte.
#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <vector>

namespace desktoptest {

struct Rgb {
    int r, g, b;
};

class Picture {
  public:
    explicit Picture(const std::filesystem::path& file) {
        SDL_Surface* s = IMG_Load(file.c_str());
        if (!s) return;
        SDL_Surface* c = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_ABGR8888, 0);
        SDL_FreeSurface(s);
        if (!c) return;
        w_ = c->w;
        h_ = c->h;
        pixels_.resize(size_t(w_) * size_t(h_) * 4);
        for (int y = 0; y < h_; ++y)
            std::memcpy(pixels_.data() + size_t(y) * size_t(w_) * 4,
                        static_cast<uint8_t*>(c->pixels) + size_t(y) * size_t(c->pitch), size_t(w_) * 4);
        SDL_FreeSurface(c);
    }
    bool ok() const { return w_ > 0; }
    int width() const { return w_; }
    int height() const { return h_; }
    // A place outside the picture reads as its nearest edge pixel.
    Rgb at(int x, int y) const {
        x = std::clamp(x, 0, w_ - 1);
        y = std::clamp(y, 0, h_ - 1);
        const uint8_t* p = pixels_.data() + (size_t(y) * size_t(w_) + size_t(x)) * 4;
        return {p[0], p[1], p[2]};
    }
    // Pixels of [x0, x1) x [y0, y1), clipped to the picture, for which f holds.
    template <class F>
    int count(int x0, int y0, int x1, int y1, F&& f) const {
        int n = 0;
        for (int y = std::max(0, y0); y < std::min(h_, y1); ++y)
            for (int x = std::max(0, x0); x < std::min(w_, x1); ++x) n += f(at(x, y)) ? 1 : 0;
        return n;
    }

  private:
    int w_ = 0, h_ = 0;
    std::vector<uint8_t> pixels_;
};

}  // namespace desktoptest
