#pragma once
// Surface materials: generated detail textures (one layer each of a mipmapped texture array) that the
// world's shader multiplies into a mesh's colour, and the choice of one for a mesh from what it is.
#include <cstdint>
#include <vector>

#include <glm/glm.hpp>

#include "platform/desktop/gl.h"
#include "platform/mesh.h"

namespace cf::desktop {

enum class Material : uint8_t { Plain, Snow, Sand, Concrete, Brick, Wood, Metal, Cloth, Camouflage, Grass };
inline constexpr int kMaterialCount = int(Material::Grass) + 1;
inline constexpr int kMaterialSize = 256;  // texels across a layer

// RGBA texels of one layer, row after row: a colour factor stored halved (128 is 1), so a texel can brighten
// as well as darken the mesh's colour. The same numbers every run.
std::vector<uint8_t> materialTexels(Material m);
// The texture array of every layer with its mipmaps; 0 when GL refuses it.
GLuint buildMaterialTextures();
// A mesh's material from its shape, colour and size: flat ground reads as snow, sand, grass or concrete by
// its colour, soldiers' bodies as camouflage, browns as wood, dark greys as metal, and so on.
Material materialFor(Primitive p, glm::vec4 color, glm::vec3 scale);
// Metres one repeat of the layer covers.
float materialTile(Material m);

// The sky's clouds: a tiling field of billowing noise, one byte a texel (0 clear to 255 thickest), and its
// mipmapped texture (0 when GL refuses it).
inline constexpr int kCloudSize = 256;
std::vector<uint8_t> cloudTexels();
GLuint buildCloudTexture();

}  // namespace cf::desktop
