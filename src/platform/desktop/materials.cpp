/*
 * Builds the detail textures of surfaces and clouds from seeded integer noise, and picks a surface
 * and its repeat length for a mesh. Lattice hashes are smoothed into tiling noise, summed in
 * octaves, then shaped by per-material rules into colour factors that become bytes and are handed
 * to GL. The texel functions keep no state and depend on coordinates and fixed seeds alone, so
 * they can run without GL. The two build functions need a current GL context and leave their
 * texture target unbound.
 */
#include "platform/desktop/materials.h"

#include <algorithm>
#include <cmath>

namespace cf::desktop {

namespace {

// The cloud functions use this size too, so it must stay equal to kCloudSize for callers who read
// cloud texels by that constant.
constexpr int N = kMaterialSize;

// Unsigned arithmetic wraps by definition, so the products may overflow and still give the same
// value on every platform. The shifts fold high bits into low ones, which hash01 reads.
uint32_t hash(uint32_t x, uint32_t y, uint32_t seed) {
    uint32_t h = x * 374761393u + y * 668265263u + seed * 2246822519u;
    h = (h ^ (h >> 13)) * 1274126177u;
    return h ^ (h >> 16);
}
// Keeps the low 16 bits, so the result has 65536 steps and includes both 0 and 1.
float hash01(int x, int y, uint32_t seed) {
    return float(hash(uint32_t(x), uint32_t(y), seed) & 0xffff) / 65535.0f;
}

// Value noise that repeats every `period` cells, so the layer tiles without a seam.
float noise(float x, float y, int period, uint32_t seed) {
    // Floor rather than a plain cast, so the fraction stays within 0 to 1 for negative coordinates
    // as well.
    const int x0 = int(std::floor(x)), y0 = int(std::floor(y));
    const float fx = x - float(x0), fy = y - float(y0);
    // C++ remainders keep the sign, hence the second modulo: with period 4, cell -1 becomes 3 and
    // cell 4 becomes 0. The right-hand neighbour of the last cell is therefore the first one.
    auto at = [&](int i, int j) {
        return hash01(((i % period) + period) % period, ((j % period) + period) % period, seed);
    };
    // Smoothstep weights have no slope at either end, so neighbouring cells meet without a crease.
    // A fraction of 0.25 becomes 0.15625.
    const float sx = fx * fx * (3 - 2 * fx), sy = fy * fy * (3 - 2 * fy);
    const float a = at(x0, y0) + (at(x0 + 1, y0) - at(x0, y0)) * sx;
    const float b = at(x0, y0 + 1) + (at(x0 + 1, y0 + 1) - at(x0, y0 + 1)) * sx;
    return a + (b - a) * sy;
}

// Octaves of noise over the layer, 0 to 1; `cells` is the coarsest octave's cells across.
float fbm(int x, int y, int cells, int octaves, uint32_t seed) {
    // Each octave has half the strength of the one before. Dividing by the total keeps the range
    // at 0 to 1 whatever the count: five octaves add up to 0.96875.
    float sum = 0, amp = 0.5f, total = 0;
    for (int o = 0; o < octaves; ++o) {
        // Cells per texel: 4 cells over 256 texels make each cell 64 texels wide. Texel 256 would
        // land on cell 4, which the matching period wraps to cell 0.
        const float k = float(cells << o) / float(N);
        sum += amp * noise(float(x) * k, float(y) * k, cells << o, seed + uint32_t(o));
        total += amp;
        amp *= 0.5f;
    }
    return sum / total;
}

// The result is a factor about 1, not a finished colour, and may exceed 1; materialTexels scales
// and clamps it. The materials use different seeds so that their patterns don't line up.
glm::vec3 texel(Material m, int x, int y) {
    switch (m) {
        case Material::Plain:
            return glm::vec3(1.0f);
        case Material::Snow: {
            const float n = fbm(x, y, 4, 5, 11);
            // About 1.5% of the texels pass this threshold and glint.
            const float sparkle = hash01(x, y, 12) > 0.985f ? 0.08f : 0.0f;
            const float v = 0.9f + 0.14f * n + sparkle;
            return {v * 0.98f, v * 0.99f, v * 1.02f};
        }
        case Material::Sand: {
            const float n = fbm(x, y, 8, 5, 21);
            // The wave runs along y, about 18 texels from crest to crest, and the noise added to
            // its phase bends the crests so they are not ruled lines.
            const float ripple = 0.05f * std::sin(float(y) * 0.35f + 6.0f * fbm(x, y, 4, 2, 22));
            const float grain = (hash01(x, y, 23) - 0.5f) * 0.16f;
            const float v = 0.85f + 0.25f * n + ripple + grain;
            return {v * 1.03f, v, v * 0.95f};
        }
        case Material::Concrete: {
            const float n = fbm(x, y, 4, 6, 31);
            const float speck = (hash01(x, y, 32) - 0.5f) * 0.24f;
            const float stain = fbm(x, y, 2, 3, 33) < 0.35f ? -0.1f : 0.0f;
            // Slabs: a dark seam every quarter of the layer.
            const bool seam = (x % (N / 2)) < 2 || (y % (N / 2)) < 2;
            // The seam is two texels wide at the start of each half of the layer: with 256 texels,
            // at 0, 1, 128 and 129 on either axis.
            const float v = 0.82f + 0.3f * n + speck + stain - (seam ? 0.25f : 0.0f);
            // Slabs poured apart differ a little in tone.
            const float tone = hash01(x / (N / 2), y / (N / 2), 34) - 0.5f;
            // The tone is hashed from the slab's index, so it is constant over a slab. It shifts
            // red and blue in opposite directions by up to 3%, warming or cooling the grey.
            return glm::vec3(v * (1.0f + 0.06f * tone), v, v * (1.0f - 0.06f * tone));
        }
        case Material::Brick: {
            constexpr int bw = N / 8, bh = N / 16;
            const int row = y / bh;
            // Odd rows shift by half a brick. At x 20, y 20 the row is 1, so xo is 36 and the
            // column 1; both remainders are 4, past the three mortar texels, so this is brick.
            const int xo = x + (row % 2) * (bw / 2);
            const int col = xo / bw;
            const bool mortar = (y % bh) < 3 || (xo % bw) < 3;
            // Mortar is brighter than the mesh's own colour, at 1.2 to 1.3 times it.
            if (mortar) return glm::vec3(1.25f + 0.1f * (hash01(x, y, 41) - 0.5f));
            const float tint = hash01(col, row, 42);
            const float n = fbm(x, y, 16, 3, 43);
            const float v = 0.75f + 0.3f * tint + 0.2f * n;
            return {v * 1.05f, v * (0.92f + 0.08f * tint), v * 0.9f};
        }
        case Material::Wood: {
            constexpr int plank = N / 6;
            const int p = x / plank;
            const bool gap = (x % plank) < 2;
            // The plank's index goes into the seed, so the rings break off at each gap instead of
            // running on into the next plank.
            const float ring = std::sin((float(x) + 30.0f * fbm(x, y, 2, 3, 51 + uint32_t(p))) * 0.9f);
            const float grain = fbm(x / 4, y * 2, 8, 4, 52);
            const float v = 0.8f + 0.12f * ring + 0.2f * grain + 0.12f * (hash01(p, 0, 53) - 0.5f);
            if (gap) return glm::vec3(0.45f);
            return {v * 1.04f, v, v * 0.92f};
        }
        case Material::Metal: {
            // Integer division holds the noise steady for 16 rows at a time, which draws it out
            // into streaks along y.
            const float brushed = fbm(x, y / 16, 32, 3, 61);
            const bool panel = (x % (N / 2)) < 2 || (y % (N / 2)) < 2;
            const int rx = x % (N / 2), ry = y % (N / 2);
            // A disc of radius just under 3 texels, centred 8 texels in from the corner of each
            // panel.
            const bool rivet = (rx - 8) * (rx - 8) + (ry - 8) * (ry - 8) < 9;
            const float rust = fbm(x, y, 4, 4, 62) > 0.68f ? 1.0f : 0.0f;
            const float v = 0.85f + 0.3f * brushed - (panel ? 0.3f : 0.0f) + (rivet ? 0.25f : 0.0f);
            return glm::mix(glm::vec3(v), glm::vec3(v * 1.1f, v * 0.8f, v * 0.6f), rust * 0.6f);
        }
        case Material::Cloth: {
            // Diagonal stripes two texels wide, whose sign flips in a checker of 2 by 2 blocks,
            // give the look of crossing threads.
            const float weave = ((x + y) % 4 < 2 ? 0.06f : -0.06f) * ((x / 2 + y / 2) % 2 ? 1.0f : -1.0f);
            const float n = fbm(x, y, 4, 4, 71);
            const float v = 0.88f + weave + 0.22f * n;
            return glm::vec3(v);
        }
        case Material::Camouflage: {
            const float a = fbm(x, y, 4, 4, 81), b = fbm(x, y, 4, 4, 82);
            const float weave = (x + y) % 2 ? 0.03f : -0.03f;
            glm::vec3 c;
            // The order of the tests settles overlaps: a of 0.3 with b of 0.6 comes out dark
            // green, since sand is tried only after it.
            if (a > 0.58f)
                c = {0.55f, 0.5f, 0.4f};  // dark brown
            else if (b > 0.56f)
                c = {0.75f, 0.95f, 0.6f};  // dark green
            else if (a < 0.38f)
                c = {1.35f, 1.25f, 1.0f};  // sand
            else
                c = {1.05f, 1.12f, 0.95f};
            return c + glm::vec3(weave + 0.1f * (fbm(x, y, 32, 2, 83) - 0.5f));
        }
        case Material::Grass: {
            const float n = fbm(x, y, 8, 5, 91);
            const float blade = (hash01(x, y, 92) - 0.5f) * 0.3f;
            const float dirt = fbm(x, y, 2, 3, 93) > 0.62f ? 1.0f : 0.0f;
            const float v = 0.8f + 0.3f * n + blade;
            return glm::mix(glm::vec3(v * 0.95f, v * 1.05f, v * 0.85f),
                            glm::vec3(v * 1.2f, v * 0.95f, v * 0.7f), dirt * 0.7f);
        }
    }
    // Each case returns, so only a value outside the enum gets here.
    return glm::vec3(1.0f);
}

}  // namespace

std::vector<uint8_t> materialTexels(Material m) {
    std::vector<uint8_t> out(size_t(N) * N * 4);
    // Real surfaces are never one grey: each texel's channels wander a little apart (grit, pigment, dirt).
    const float grit = m == Material::Plain ? 0.0f : 0.14f;
    for (int y = 0; y < N; ++y) {
        for (int x = 0; x < N; ++x) {
            glm::vec3 c = texel(m, x, y);
            c *= glm::vec3(1.0f) + grit * glm::vec3(hash01(x, y, 1001) - 0.5f, hash01(x, y, 1002) - 0.5f,
                                                    hash01(x, y, 1003) - 0.5f);
            // A factor of 1 is stored as 128 and mortar at 1.25 as 160; from about 1.99 upward the
            // byte saturates. The clamp must come before the casts, as converting an out-of-range
            // float to a byte is undefined.
            c = glm::clamp(c * 128.0f, 0.0f, 255.0f);
            uint8_t* t = &out[(size_t(y) * N + size_t(x)) * 4];
            t[0] = uint8_t(c.r);
            t[1] = uint8_t(c.g);
            t[2] = uint8_t(c.b);
            t[3] = 255;
        }
    }
    return out;
}

GLuint buildMaterialTextures() {
    GLuint tex = 0;
    glGenTextures(1, &tex);
    glBindTexture(GL_TEXTURE_2D_ARRAY, tex);
    // Counts the whole mip chain down to one texel: 256 gives 9 levels. Immutable storage fixes
    // the count here, so glGenerateMipmap can fill only what is reserved now.
    int levels = 1;
    while ((N >> levels) > 0) ++levels;
    glTexStorage3D(GL_TEXTURE_2D_ARRAY, levels, GL_RGBA8, N, N, kMaterialCount);
    for (int m = 0; m < kMaterialCount; ++m) {
        const std::vector<uint8_t> texels = materialTexels(Material(m));
        // The layer's index is the enum's value, so reordering Material reorders the layers with
        // it.
        glTexSubImage3D(GL_TEXTURE_2D_ARRAY, 0, 0, 0, m, N, N, 1, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
    }
    // Must follow the uploads, since the smaller levels are averaged from level 0.
    glGenerateMipmap(GL_TEXTURE_2D_ARRAY);
    // The nearest mip level, blended within it: most of trilinear's look at half its cost on a CPU.
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_NEAREST);
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D_ARRAY, GL_TEXTURE_WRAP_T, GL_REPEAT);
    glBindTexture(GL_TEXTURE_2D_ARRAY, 0);
    // GL holds an error until it is read, so one check here covers the calls above.
    if (glGetError() != GL_NO_ERROR) {
        glDeleteTextures(1, &tex);
        return 0;
    }
    return tex;
}

// The first matching rule wins, and several overlap, so their order is part of the result.
Material materialFor(Primitive p, glm::vec4 c, glm::vec3 scale) {
    const float hi = std::max({c.r, c.g, c.b}), lo = std::min({c.r, c.g, c.b});
    // Saturation as in HSV; near-black colours count as grey, which also avoids dividing by zero.
    const float sat = hi > 1e-3f ? (hi - lo) / hi : 0.0f;
    const float wide = std::max(scale.x, scale.z);
    // A box is ground when it is wide and flat: 20 across and 2 high passes (2 is under 3), 4 high
    // does not.
    const bool ground = p == Primitive::Plane || (p == Primitive::Box && wide > 12 && scale.y < 0.15f * wide);
    if (ground) {
        if (hi > 0.78f && sat < 0.12f) return Material::Snow;
        if (c.g > c.r && c.g > c.b && sat > 0.15f) return Material::Grass;
        if (sat > 0.18f && c.r > c.b) return Material::Sand;
        return Material::Concrete;
    }
    if (p == Primitive::Capsule) return Material::Camouflage;
    if (p == Primitive::Sphere && sat < 0.6f && c.r > c.b && hi > 0.45f) return Material::Plain;  // faces
    if (hi > 0.8f && sat < 0.12f) return Material::Snow;
    if (hi < 0.2f) return Material::Metal;
    if (sat < 0.14f) return hi < 0.35f ? Material::Metal : Material::Concrete;
    // Has to precede the next rule, which such reds also meet. A colour of 0.6, 0.3, 0.2 has
    // saturation 0.67 and becomes brick.
    if (c.r > c.g * 1.3f && c.r > c.b * 1.5f && sat > 0.45f && hi < 0.75f) return Material::Brick;
    // Warm colours: strong and bright ones such as 0.9, 0.5, 0.2 are cloth, duller ones wood.
    if (c.r >= c.g && c.g >= c.b) return sat > 0.5f && hi > 0.6f ? Material::Cloth : Material::Wood;
    if (c.g >= c.r * 0.9f) return Material::Camouflage;
    return Material::Cloth;
}

float materialTile(Material m) {
    switch (m) {
        case Material::Cloth:
            return 0.6f;
        case Material::Camouflage:
            return 1.2f;
        case Material::Brick:
        case Material::Wood:
            return 2.0f;
        case Material::Snow:
        case Material::Sand:
        case Material::Grass:
            return 3.0f;
        default:
            return 2.5f;
    }
}

std::vector<uint8_t> cloudTexels() {
    std::vector<uint8_t> out(size_t(N) * N);
    for (int y = 0; y < N; ++y)
        for (int x = 0; x < N; ++x) {
            // Billows: the noise folded about its middle, so edges are soft and cores thick.
            const float n = fbm(x, y, 4, 6, 501);
            const float billow = 1.0f - std::abs(2.0f * fbm(x, y, 8, 4, 502) - 1.0f);
            // Mid-range noise of 0.5 in both fields gives 0.375 + 0.35 - 0.05 = 0.675, stored as
            // 172. The sum can reach 1.05, hence the clamp.
            const float v = std::clamp(0.75f * n + 0.35f * billow - 0.05f, 0.0f, 1.0f);
            out[size_t(y) * N + size_t(x)] = uint8_t(v * 255.0f);
        }
    return out;
}

GLuint buildCloudTexture() {
    GLuint tex = 0;
    glGenTextures(1, &tex);
    glBindTexture(GL_TEXTURE_2D, tex);
    int levels = 1;
    while ((N >> levels) > 0) ++levels;
    glTexStorage2D(GL_TEXTURE_2D, levels, GL_R8, N, N);
    const std::vector<uint8_t> texels = cloudTexels();
    // Rows of single bytes need not be a multiple of four long, which GL assumes by default. The
    // setting belongs to the context, so it is put back to 4 for later uploads.
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, N, N, GL_RED, GL_UNSIGNED_BYTE, texels.data());
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glGenerateMipmap(GL_TEXTURE_2D);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    glBindTexture(GL_TEXTURE_2D, 0);
    if (glGetError() != GL_NO_ERROR) {
        glDeleteTextures(1, &tex);
        return 0;
    }
    return tex;
}

}  // namespace cf::desktop
