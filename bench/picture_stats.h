#pragma once
// The two figures of a picture's detail that the rendering issue's bar is set in (also read by the desktop
// test of level 21's frame): distinct 24-bit colours, and the mean absolute 4-neighbour Laplacian of the
// luma (0.299 R + 0.587 G + 0.114 B on 0 to 255) over the pixels that have four neighbours.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace cf {

struct PictureStats {
    size_t colours = 0;
    double laplacian = 0;
};

// `rgba`: rows of width*4 bytes, top row first; alpha is ignored.
inline PictureStats pictureStats(const uint8_t* rgba, int width, int height) {
    PictureStats st;
    std::vector<uint8_t> seen(size_t(1) << 24, 0);
    std::vector<float> luma(size_t(width) * size_t(height));
    for (size_t i = 0; i < luma.size(); ++i) {
        const uint8_t* p = rgba + i * 4;
        const uint32_t key = uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
        if (!seen[key]) {
            seen[key] = 1;
            ++st.colours;
        }
        luma[i] = 0.299f * float(p[0]) + 0.587f * float(p[1]) + 0.114f * float(p[2]);
    }
    double sum = 0;
    size_t n = 0;
    for (int y = 1; y + 1 < height; ++y)
        for (int x = 1; x + 1 < width; ++x) {
            const size_t i = size_t(y) * size_t(width) + size_t(x);
            const float l =
                luma[i - 1] + luma[i + 1] + luma[i - size_t(width)] + luma[i + size_t(width)] - 4 * luma[i];
            sum += std::fabs(l);
            ++n;
        }
    st.laplacian = n ? sum / double(n) : 0;
    return st;
}

}  // namespace cf
