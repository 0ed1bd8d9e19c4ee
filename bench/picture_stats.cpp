// How much a picture holds: its distinct colours (exact 24-bit RGB values) and the mean absolute Laplacian of
// its luma (0.299 R + 0.587 G + 0.114 B, 0 to 255; the 4-neighbour kernel over every pixel that has four
// neighbours). A flat-shaded frame scores low on both; texture and light raise both. Nothing is smoothed,
// scaled or cropped first.
//
//   cinder_picture_stats FILE.png...   one line per file: "FILE: W x H, N colours, Laplacian L"
#include <SDL.h>
#include <SDL_image.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "picture_stats.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s FILE.png...\n", argv[0]);
        return 2;
    }
    int status = 0;
    for (int i = 1; i < argc; ++i) {
        SDL_Surface* s = IMG_Load(argv[i]);
        SDL_Surface* c = s ? SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_ABGR8888, 0) : nullptr;
        if (s) SDL_FreeSurface(s);
        if (!c) {
            std::fprintf(stderr, "%s: cannot be read (%s)\n", argv[i], IMG_GetError());
            status = 1;
            continue;
        }
        std::vector<uint8_t> rgba(size_t(c->w) * size_t(c->h) * 4);
        for (int y = 0; y < c->h; ++y)
            std::memcpy(rgba.data() + size_t(y) * size_t(c->w) * 4,
                        static_cast<const uint8_t*>(c->pixels) + size_t(y) * size_t(c->pitch),
                        size_t(c->w) * 4);
        const cf::PictureStats st = cf::pictureStats(rgba.data(), c->w, c->h);
        std::printf("%s: %d x %d, %zu colours, Laplacian %.2f\n", argv[i], c->w, c->h, st.colours,
                    st.laplacian);
        SDL_FreeSurface(c);
    }
    return status;
}
