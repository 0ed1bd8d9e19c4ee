#pragma once
// Small pieces of GL plumbing shared by the scene renderer and the interface: shader programs, a 2D batch
// of textured, tinted quads in window pixels, and RGBA textures.
#include <cstdint>
#include <string>
#include <vector>

#include <glm/glm.hpp>

#include "platform/desktop/gl.h"

namespace cf::desktop {

// Compiles and links; on failure returns 0 and says why in `error`.
GLuint buildProgram(const char* vertexSource, const char* fragmentSource, std::string& error);

struct Texture {
    GLuint id = 0;
    int width = 0;
    int height = 0;
};
// Whether every pixel of an uploaded texture is fully opaque: such a quad at full alpha is drawn without
// blending, which a software renderer does much faster.
bool textureOpaque(GLuint id);
// From tightly packed RGBA rows, top row first.
Texture uploadTexture(const uint8_t* rgba, int width, int height);
void freeTexture(Texture& t);

// Quads in window pixels (origin at the lower left), each with a texture (or plain white) and a tint.
// Draws happen at flush() or when the texture changes; `depth` is the normalised device depth the quads
// sit at (camera-mode canvases sit at their plane distance; overlays ignore depth).
class Batch2D {
  public:
    bool init(std::string& error);
    ~Batch2D();
    void begin(int width, int height);
    void setDepth(float ndcDepth, bool depthTested);
    void quad(glm::vec2 min, glm::vec2 max, glm::vec4 color, GLuint texture = 0, glm::vec2 uvMin = {0, 0},
              glm::vec2 uvMax = {1, 1});
    // A filled disc, as a quad with a round cut-out (the touch controls).
    void disc(glm::vec2 centre, float radius, glm::vec4 color);
    void flush();

  private:
    struct Vertex {
        float x, y, u, v;
        float r, g, b, a;
        float round;  // 1: cut to the inscribed circle
    };
    void push(glm::vec2 min, glm::vec2 max, glm::vec4 color, GLuint texture, glm::vec2 uvMin, glm::vec2 uvMax,
              float round);
    GLuint program_ = 0, vao_ = 0, vbo_ = 0, white_ = 0;
    GLint uScreen_ = -1, uDepth_ = -1, uTex_ = -1;
    GLuint texture_ = 0;
    bool blended_ = true;
    float depth_ = 0;
    bool depthTested_ = false;
    int width_ = 1, height_ = 1;
    std::vector<Vertex> vertices_;
};

}  // namespace cf::desktop
