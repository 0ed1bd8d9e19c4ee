/*
 * Builds shader programs, uploads RGBA textures and draws tinted quads in batches. Quads and discs
 * both end in push(), which appends six vertices to one list; flush() uploads that list and draws
 * it in a single call. Because one call has one texture, blend mode and depth, a change of any of
 * these flushes what was gathered before, so quads reach the screen in the order they were added.
 * A set of opaque texture ids, kept up by uploadTexture() and freeTexture(), lets push() choose
 * when blending can be left out. The batch needs a successful init() with a GL context current,
 * then begin(), the quads and a final flush().
 */
#include "platform/desktop/gpu.h"

#include <fmt/format.h>

#include <unordered_set>

namespace cf::desktop {

namespace {

// The caller owns the returned shader. On failure it is deleted here and 0 comes back, with the
// driver's log, cut to 2047 characters, in `error`.
GLuint compile(GLenum kind, const char* source, std::string& error) {
    const GLuint s = glCreateShader(kind);
    glShaderSource(s, 1, &source, nullptr);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (!ok) {
        char log[2048] = {};
        glGetShaderInfoLog(s, sizeof log, nullptr, log);
        error = fmt::format("{} shader: {}", kind == GL_VERTEX_SHADER ? "vertex" : "fragment", log);
        glDeleteShader(s);
        return 0;
    }
    return s;
}

// Turns window pixels into clip space: in a window 1280 wide, x = 320 becomes 320 / 1280 * 2 - 1 =
// -0.5. With w fixed at 1, uDepth is the normalised device depth itself. The #version text must
// stay directly after the opening bracket, as GLSL ES wants it on the first line.
const char* kBatchVS = R"(#version 300 es
layout(location = 0) in vec2 aPos;
layout(location = 1) in vec2 aUV;
layout(location = 2) in vec4 aColor;
layout(location = 3) in float aRound;
uniform vec2 uScreen;
uniform float uDepth;
out vec2 vUV;
out vec4 vColor;
out float vRound;
void main() {
    vUV = aUV;
    vColor = aColor;
    vRound = aRound;
    gl_Position = vec4(aPos / uScreen * 2.0 - 1.0, uDepth, 1.0);
}
)";

// For round quads d is 0 in the middle and 1 on the inscribed circle, and alpha fades out between
// 0.92 and 1, which gives a soft rim. This works only if the UVs run from 0 to 1 across the quad.
const char* kBatchFS = R"(#version 300 es
precision highp float;
in vec2 vUV;
in vec4 vColor;
in float vRound;
uniform sampler2D uTex;
out vec4 oColor;
void main() {
    vec4 c = texture(uTex, vUV) * vColor;
    if (vRound > 0.5) {
        float d = length(vUV - vec2(0.5)) * 2.0;
        c.a *= 1.0 - smoothstep(0.92, 1.0, d);
    }
    oColor = c;
}
)";

std::unordered_set<GLuint>& opaqueTextures() {
    static std::unordered_set<GLuint> ids;
    return ids;
}

}  // namespace

// An id that did not come through uploadTexture() counts as not opaque, so its quads are blended.
bool textureOpaque(GLuint id) {
    return opaqueTextures().count(id) != 0;
}

GLuint buildProgram(const char* vertexSource, const char* fragmentSource, std::string& error) {
    const GLuint vs = compile(GL_VERTEX_SHADER, vertexSource, error);
    if (!vs) return 0;
    const GLuint fs = compile(GL_FRAGMENT_SHADER, fragmentSource, error);
    if (!fs) {
        glDeleteShader(vs);
        return 0;
    }
    const GLuint p = glCreateProgram();
    glAttachShader(p, vs);
    glAttachShader(p, fs);
    glLinkProgram(p);
    // Attached shaders are only marked here; GL frees them together with the program, so this
    // holds for the failure path below too.
    glDeleteShader(vs);
    glDeleteShader(fs);
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    if (!ok) {
        char log[2048] = {};
        glGetProgramInfoLog(p, sizeof log, nullptr, log);
        error = fmt::format("shader program: {}", log);
        glDeleteProgram(p);
        return 0;
    }
    return p;
}

Texture uploadTexture(const uint8_t* rgba, int width, int height) {
    Texture t;
    t.width = width;
    t.height = height;
    glGenTextures(1, &t.id);
    glBindTexture(GL_TEXTURE_2D, t.id);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, rgba);
    bool opaque = true;
    // Looks at the alpha bytes 3, 7, 11 and so on, and stops at the first one below 255.
    for (size_t i = 3; opaque && i < size_t(width) * size_t(height) * 4; i += 4) opaque = rgba[i] == 255;
    if (opaque)
        opaqueTextures().insert(t.id);
    else
        opaqueTextures().erase(t.id);  // an id handed out again
    // GL's default minifying filter expects mipmaps. With level 0 alone the texture would be
    // incomplete and sample as black, so this must be set.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    return t;
}

// The id leaves the opaque set because GL may give the same number to another texture. Resetting
// `t` makes a second call do nothing.
void freeTexture(Texture& t) {
    opaqueTextures().erase(t.id);
    if (t.id) glDeleteTextures(1, &t.id);
    t = {};
}

bool Batch2D::init(std::string& error) {
    program_ = buildProgram(kBatchVS, kBatchFS, error);
    if (!program_) return false;
    uScreen_ = glGetUniformLocation(program_, "uScreen");
    uDepth_ = glGetUniformLocation(program_, "uDepth");
    uTex_ = glGetUniformLocation(program_, "uTex");
    glGenVertexArrays(1, &vao_);
    glGenBuffers(1, &vbo_);
    glBindVertexArray(vao_);
    // The buffer must be bound before the attribute pointers are set, since each pointer records
    // the buffer bound at that moment. The attribute numbers match the layout locations in
    // kBatchVS.
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    const GLsizei stride = sizeof(Vertex);
    glEnableVertexAttribArray(0);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(Vertex, x)));
    glEnableVertexAttribArray(1);
    glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(Vertex, u)));
    glEnableVertexAttribArray(2);
    glVertexAttribPointer(2, 4, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(Vertex, r)));
    glEnableVertexAttribArray(3);
    glVertexAttribPointer(3, 1, GL_FLOAT, GL_FALSE, stride, reinterpret_cast<void*>(offsetof(Vertex, round)));
    glBindVertexArray(0);
    // One white pixel lets untextured quads use the same shader: the sample is 1, so the tint
    // comes out unchanged.
    const uint8_t white[4] = {255, 255, 255, 255};
    white_ = uploadTexture(white, 1, 1).id;
    return true;
}

// Needs the GL context still current. Names left at 0 by a failed init() are skipped.
Batch2D::~Batch2D() {
    if (program_) glDeleteProgram(program_);
    if (vbo_) glDeleteBuffers(1, &vbo_);
    if (vao_) glDeleteVertexArrays(1, &vao_);
    if (white_) glDeleteTextures(1, &white_);
}

// Drops quads that were not flushed. The first push may differ from the state set here, which
// costs nothing, as flush() returns on an empty list.
void Batch2D::begin(int width, int height) {
    width_ = width;
    height_ = height;
    vertices_.clear();
    texture_ = white_;
    blended_ = true;
    depth_ = 0;
    depthTested_ = false;
}

void Batch2D::setDepth(float ndcDepth, bool depthTested) {
    if (ndcDepth == depth_ && depthTested == depthTested_) return;
    // Quads already gathered belong to the old depth, and depth is one uniform for the whole draw
    // call.
    flush();
    depth_ = ndcDepth;
    depthTested_ = depthTested;
}

void Batch2D::push(glm::vec2 min, glm::vec2 max, glm::vec4 c, GLuint texture, glm::vec2 uvMin,
                   glm::vec2 uvMax, float round) {
    if (!texture) texture = white_;
    // A disc blends even at full alpha because of its soft rim. Without blending the alpha is
    // ignored, so a quad may skip it only when tint and texture are both opaque.
    const bool blended = c.a < 0.999f || round > 0 || !textureOpaque(texture);
    if (texture != texture_ || blended != blended_) {
        flush();
        texture_ = texture;
        blended_ = blended;
    }
    // Textures are uploaded top row first: the top of the quad takes v = uvMin.y.
    const Vertex a{min.x, min.y, uvMin.x, uvMax.y, c.r, c.g, c.b, c.a, round};
    const Vertex b{max.x, min.y, uvMax.x, uvMax.y, c.r, c.g, c.b, c.a, round};
    const Vertex d{max.x, max.y, uvMax.x, uvMin.y, c.r, c.g, c.b, c.a, round};
    const Vertex e{min.x, max.y, uvMin.x, uvMin.y, c.r, c.g, c.b, c.a, round};
    // Two triangles share the diagonal from the lower left (a) to the upper right (d).
    vertices_.insert(vertices_.end(), {a, b, d, a, d, e});
}

void Batch2D::quad(glm::vec2 min, glm::vec2 max, glm::vec4 color, GLuint texture, glm::vec2 uvMin,
                   glm::vec2 uvMax) {
    push(min, max, color, texture, uvMin, uvMax, 0);
}

void Batch2D::disc(glm::vec2 centre, float radius, glm::vec4 color) {
    push(centre - glm::vec2(radius), centre + glm::vec2(radius), color, 0, {0, 0}, {1, 1}, 1);
}

// Sets the program, texture, depth and blend state on each call, so it does not rely on what was
// drawn before.
void Batch2D::flush() {
    if (vertices_.empty()) return;
    glUseProgram(program_);
    glUniform2f(uScreen_, float(width_), float(height_));
    glUniform1f(uDepth_, depth_);
    glUniform1i(uTex_, 0);
    glActiveTexture(GL_TEXTURE0);
    glBindTexture(GL_TEXTURE_2D, texture_);
    if (depthTested_) {
        glEnable(GL_DEPTH_TEST);
    } else {
        glDisable(GL_DEPTH_TEST);
    }
    // Quads may be hidden by the world but leave no depth themselves, so among them the later one
    // covers the earlier. Depth writes stay off afterwards: whoever clears or writes depth next
    // must turn them on.
    glDepthMask(GL_FALSE);
    if (blended_) {
        glEnable(GL_BLEND);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    } else {
        glDisable(GL_BLEND);
    }
    glBindVertexArray(vao_);
    glBindBuffer(GL_ARRAY_BUFFER, vbo_);
    // A vertex is nine floats, 36 bytes, so 100 quads upload 600 * 36 = 21600 bytes.
    glBufferData(GL_ARRAY_BUFFER, GLsizeiptr(vertices_.size() * sizeof(Vertex)), vertices_.data(),
                 GL_STREAM_DRAW);
    glDrawArrays(GL_TRIANGLES, 0, GLsizei(vertices_.size()));
    glBindVertexArray(0);
    vertices_.clear();
}

}  // namespace cf::desktop
