/*
 * Reads a glTF file, text or binary, into a ModelData and computes the matrices that pose it.
 * Loading goes through tinygltf, then convert, which mirrors the data into the engine's frame,
 * orders nodes parents first, merges the meshes into one vertex and index list and gathers clips,
 * a texture and bounds. To pose a model, restPose fills the node poses, sampleClip blends clips
 * over them, nodeGlobals chains them down the tree and paletteOf makes the matrices that vertices
 * refer to. Each step depends on the one before, and all share the node order set by convert.
 */
#include "platform/desktop/model_file.h"

#include <fmt/format.h>
#include <tiny_gltf.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>

namespace cf::desktop {

namespace {

// glTF's frame to the engine's: x mirrored.
glm::vec3 mirror(glm::vec3 v) {
    // Serves positions, translations and normals alike: (1, 2, 3) becomes (-1, 2, 3). Scales are
    // not passed through it.
    return {-v.x, v.y, v.z};
}
// Mirroring x keeps a turn about x as it is and reverses turns about y and z: 90 degrees about y
// becomes -90. The constructor takes w first.
glm::quat mirror(glm::quat q) {
    return {q.w, q.x, -q.y, -q.z};
}
// The same as multiplying by the mirror on both sides. Entries in just one of the first row and
// first column change sign; the corner entry would flip twice, so it stays. The x of the
// translation, out[3][0], is among those that flip.
glm::mat4 mirror(const glm::mat4& m) {
    glm::mat4 out = m;
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r)
            if ((c == 0) != (r == 0)) out[c][r] = -m[c][r];
    return out;
}

// Copies accessors out of the loaded model with their bounds checked. It holds references only, so
// the model and the error string must outlive it. On failure its methods set the error and return
// false or null.
struct Reader {
    const tinygltf::Model& model;
    std::string& error;

    // The accessor's elements as floats (normalised integers scaled to 0..1, or -1..1), `width` per
    // element; false with the reason when it lies outside its buffer or is not of that shape.
    bool floats(int index, int width, std::vector<float>& out, const char* what) {
        const tinygltf::Accessor* a = accessor(index, what);
        if (!a) return false;
        // The callback below reads exactly width components, so a mismatch must be refused before
        // any bytes are touched.
        if (tinygltf::GetNumComponentsInType(uint32_t(a->type)) != width) {
            error = fmt::format("{}: expected {} components, found {}", what, width,
                                tinygltf::GetNumComponentsInType(uint32_t(a->type)));
            return false;
        }
        return read(*a, width, what, [&](const uint8_t* p, int type) {
            for (int k = 0; k < width; ++k) {
                float v = 0;
                switch (type) {
                    case TINYGLTF_COMPONENT_TYPE_FLOAT:
                        // Copied rather than cast, because the bytes in the buffer need not be
                        // aligned for the type.
                        std::memcpy(&v, p + 4 * k, 4);
                        break;
                    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE:
                        v = a->normalized ? float(p[k]) / 255.0f : float(p[k]);
                        break;
                    case TINYGLTF_COMPONENT_TYPE_BYTE:
                        // Signed bytes reach -128, and -128 / 127 lies just below -1, hence the
                        // limit.
                        v = a->normalized ? std::max(-1.0f, float(int8_t(p[k])) / 127.0f)
                                          : float(int8_t(p[k]));
                        break;
                    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT: {
                        uint16_t s;
                        std::memcpy(&s, p + 2 * k, 2);
                        v = a->normalized ? float(s) / 65535.0f : float(s);
                        break;
                    }
                    case TINYGLTF_COMPONENT_TYPE_SHORT: {
                        int16_t s;
                        std::memcpy(&s, p + 2 * k, 2);
                        v = a->normalized ? std::max(-1.0f, float(s) / 32767.0f) : float(s);
                        break;
                    }
                    case TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT: {
                        uint32_t s;
                        std::memcpy(&s, p + 4 * k, 4);
                        v = float(s);
                        break;
                    }
                    default:
                        break;
                }
                // Appends without clearing, so callers hand in an empty vector and can work out
                // the element count from its size.
                out.push_back(v);
            }
        });
    }

    // Kept apart from floats so that large indices stay exact; a float holds whole numbers exactly
    // only up to 2^24.
    bool ints(int index, int width, std::vector<uint32_t>& out, const char* what) {
        const tinygltf::Accessor* a = accessor(index, what);
        if (!a) return false;
        if (tinygltf::GetNumComponentsInType(uint32_t(a->type)) != width) {
            error = fmt::format("{}: expected {} components", what, width);
            return false;
        }
        if (a->componentType != TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE &&
            a->componentType != TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT &&
            a->componentType != TINYGLTF_COMPONENT_TYPE_UNSIGNED_INT) {
            error = fmt::format("{}: expected unsigned integers", what);
            return false;
        }
        return read(*a, width, what, [&](const uint8_t* p, int type) {
            for (int k = 0; k < width; ++k) {
                uint32_t v = 0;
                if (type == TINYGLTF_COMPONENT_TYPE_UNSIGNED_BYTE) {
                    v = p[k];
                } else if (type == TINYGLTF_COMPONENT_TYPE_UNSIGNED_SHORT) {
                    uint16_t s;
                    std::memcpy(&s, p + 2 * k, 2);
                    v = s;
                } else {
                    // Only 32-bit values remain here, since the check above let three types
                    // through.
                    std::memcpy(&v, p + 4 * k, 4);
                }
                out.push_back(v);
            }
        });
    }

    // The pointer leads into the model's own list, so it is good for as long as the model is
    // unchanged.
    const tinygltf::Accessor* accessor(int index, const char* what) {
        if (index < 0 || size_t(index) >= model.accessors.size()) {
            error = fmt::format("{}: no accessor {}", what, index);
            return nullptr;
        }
        const tinygltf::Accessor& a = model.accessors[size_t(index)];
        if (a.sparse.isSparse) {
            error = fmt::format("{}: sparse accessors are not read", what);
            return nullptr;
        }
        return &a;
    }

    // Finds where the accessor's elements lie and calls each with the address and component type
    // of every element, in order. The callback runs only once the whole range has been checked.
    bool read(const tinygltf::Accessor& a, int width, const char* what,
              const std::function<void(const uint8_t*, int)>& each) {
        if (a.bufferView < 0 || size_t(a.bufferView) >= model.bufferViews.size()) {
            error = fmt::format("{}: no buffer view {}", what, a.bufferView);
            return false;
        }
        const tinygltf::BufferView& view = model.bufferViews[size_t(a.bufferView)];
        if (view.buffer < 0 || size_t(view.buffer) >= model.buffers.size()) {
            error = fmt::format("{}: no buffer {}", what, view.buffer);
            return false;
        }
        const std::vector<unsigned char>& data = model.buffers[size_t(view.buffer)].data;
        const int compSize = tinygltf::GetComponentSizeInBytes(uint32_t(a.componentType));
        if (compSize <= 0) {
            error = fmt::format("{}: unknown component type {}", what, a.componentType);
            return false;
        }
        const size_t elem = size_t(compSize) * size_t(width);
        // A stride of 0 means tightly packed; otherwise the elements are interleaved with other
        // data and the stride steps over it.
        const size_t stride = view.byteStride ? view.byteStride : elem;
        const size_t start = view.byteOffset + a.byteOffset;
        // The last element needs its own size, not a full stride: 10 elements of 12 bytes at
        // stride 32 from 0 need 300 bytes, not 320. An empty accessor is handled apart because
        // count - 1 would wrap round.
        const size_t need = a.count == 0 ? 0 : start + stride * (a.count - 1) + elem;
        // Both the view within its buffer and the elements within their view are tested, so an
        // accessor can't run on into a neighbouring view.
        if (view.byteOffset + view.byteLength > data.size() || need > view.byteOffset + view.byteLength) {
            error = fmt::format("{}: {} elements reach past the end of their buffer ({} bytes)", what,
                                a.count, data.size());
            return false;
        }
        for (size_t i = 0; i < a.count; ++i) each(data.data() + start + stride * i, a.componentType);
        return true;
    }
};

// Translation times rotation times scale: scaling the columns of the rotation applies the scale
// first, and the last column then moves the result.
glm::mat4 trs(const NodePose& p) {
    glm::mat4 m = glm::mat4_cast(p.r);
    m[0] *= p.s.x;
    m[1] *= p.s.y;
    m[2] *= p.s.z;
    m[3] = glm::vec4(p.t, 1.0f);
    return m;
}

// Nodes come first, because joints, rigid vertices and channels all refer to them through
// newIndex. On failure out may be partly filled; readModelFile clears it.
bool convert(const tinygltf::Model& g, ModelData& out, std::string& error) {
    Reader rd{g, error};
    // Nodes, parents first: a walk from the scene's roots (or every root when no scene is named).
    std::vector<int> parentOf(g.nodes.size(), -1);
    for (size_t i = 0; i < g.nodes.size(); ++i) {
        for (int c : g.nodes[i].children) {
            // Each node may have one parent at most. A child out of range, claimed twice or naming
            // itself is refused, which leaves a longer loop as the only way the tree can be
            // broken.
            if (c < 0 || size_t(c) >= g.nodes.size() || parentOf[size_t(c)] != -1 || size_t(c) == i) {
                error = fmt::format("node {} names a child {} that is not its own", i, c);
                return false;
            }
            parentOf[size_t(c)] = int(i);
        }
    }
    // order lists file indices in output order, and newIndex is its inverse, with -1 for a node
    // not yet reached.
    std::vector<int> order, newIndex(g.nodes.size(), -1);
    std::vector<int> stack;
    // Every node without a parent is a root here. They are pushed backwards so that the first in
    // the file is popped first.
    for (size_t i = g.nodes.size(); i-- > 0;)
        if (parentOf[i] == -1) stack.push_back(int(i));
    while (!stack.empty()) {
        const int n = stack.back();
        stack.pop_back();
        if (newIndex[size_t(n)] != -1) continue;
        newIndex[size_t(n)] = int(order.size());
        order.push_back(n);
        const auto& kids = g.nodes[size_t(n)].children;
        // Backwards again, to visit children in file order: a root 0 with children 2 and 1 gives
        // the order 0, 2, 1, so node 2 gets index 1.
        for (auto it = kids.rbegin(); it != kids.rend(); ++it) stack.push_back(*it);
    }
    // Nodes in a loop all have a parent, so no root leads to them and they are missing from the
    // order.
    if (order.size() != g.nodes.size()) {
        error = "the node tree has a loop";
        return false;
    }
    for (int n : order) {
        const tinygltf::Node& src = g.nodes[size_t(n)];
        ModelNode node;
        node.name = src.name;
        // The parent was visited earlier, so its new index is already known and lower than this
        // node's. nodeGlobals relies on that.
        node.parent = parentOf[size_t(n)] < 0 ? -1 : newIndex[size_t(parentOf[size_t(n)])];
        if (src.matrix.size() == 16) {
            glm::mat4 m;
            // glTF stores matrices column by column, as glm does: element 12 goes to column 3, row
            // 0, the x of the translation.
            for (int k = 0; k < 16; ++k) m[k / 4][k % 4] = float(src.matrix[size_t(k)]);
            m = mirror(m);
            // Splits the matrix into the parts that clips animate separately: column 3 is the
            // translation, the lengths of the other columns are the scale, and what is left is the
            // rotation. This holds for a matrix built from rotation, positive scale and
            // translation.
            node.translation = glm::vec3(m[3]);
            node.scale = {glm::length(glm::vec3(m[0])), glm::length(glm::vec3(m[1])),
                          glm::length(glm::vec3(m[2]))};
            const glm::mat3 r{glm::vec3(m[0]) / node.scale.x, glm::vec3(m[1]) / node.scale.y,
                              glm::vec3(m[2]) / node.scale.z};
            node.rotation = glm::quat_cast(r);
        } else {
            // Parts the file leaves out keep the defaults of ModelNode.
            if (src.translation.size() == 3)
                node.translation =
                    mirror(glm::vec3(src.translation[0], src.translation[1], src.translation[2]));
            // glTF gives x, y, z, w while the glm constructor takes w first, hence the shuffled
            // indices.
            if (src.rotation.size() == 4)
                node.rotation =
                    mirror(glm::normalize(glm::quat(float(src.rotation[3]), float(src.rotation[0]),
                                                    float(src.rotation[1]), float(src.rotation[2]))));
            // Scale is not mirrored: it lies on the diagonal, where the two sign changes cancel.
            if (src.scale.size() == 3) node.scale = glm::vec3(src.scale[0], src.scale[1], src.scale[2]);
        }
        out.nodes.push_back(std::move(node));
    }

    // The skin (one per model).
    int skinIndex = -1;
    for (const tinygltf::Node& n : g.nodes)
        if (n.skin >= 0) skinIndex = n.skin;
    if (skinIndex >= 0) {
        if (size_t(skinIndex) >= g.skins.size()) {
            error = fmt::format("a node names skin {}, which is not there", skinIndex);
            return false;
        }
        const tinygltf::Skin& skin = g.skins[size_t(skinIndex)];
        for (int j : skin.joints) {
            if (j < 0 || size_t(j) >= g.nodes.size()) {
                error = fmt::format("the skin names joint node {}, which is not there", j);
                return false;
            }
            // Joints keep the skin's order, since vertices refer to them by position in this list;
            // only the node each one names is translated.
            out.joints.push_back(newIndex[size_t(j)]);
        }
        if (skin.inverseBindMatrices >= 0) {
            std::vector<float> m;
            if (!rd.floats(skin.inverseBindMatrices, 16, m, "inverse bind matrices")) return false;
            // paletteOf looks up one matrix per joint by the same index, so the counts must agree
            // exactly.
            if (m.size() != out.joints.size() * 16) {
                error =
                    fmt::format("{} inverse bind matrices for {} joints", m.size() / 16, out.joints.size());
                return false;
            }
            for (size_t j = 0; j < out.joints.size(); ++j) {
                glm::mat4 ibm;
                // Both sides are column-major floats, so the 16 values can be copied as they stand
                // and mirrored afterwards.
                std::memcpy(&ibm[0][0], &m[j * 16], sizeof(float) * 16);
                out.inverseBinds.push_back(mirror(ibm));
            }
        } else {
            // Without matrices glTF takes each one as the identity.
            out.inverseBinds.assign(out.joints.size(), glm::mat4(1.0f));
        }
    }
    // Tested before any vertex is built, because a vertex stores its palette slot in one byte. The
    // limit must therefore never exceed 256.
    if (out.paletteSize() > kMaxModelPalette) {
        error = fmt::format("{} joints and nodes, more than the {} a model may have", out.paletteSize(),
                            kMaxModelPalette);
        return false;
    }

    // Meshes: every triangle primitive of every node, skinned (by its joints) or rigid (by its node).
    for (size_t gi = 0; gi < g.nodes.size(); ++gi) {
        const tinygltf::Node& node = g.nodes[gi];
        if (node.mesh < 0) continue;
        if (size_t(node.mesh) >= g.meshes.size()) {
            error = fmt::format("node {} names mesh {}, which is not there", node.name, node.mesh);
            return false;
        }
        const bool skinned = node.skin >= 0;
        const auto rangeStart = uint32_t(out.indices.size());
        for (const tinygltf::Primitive& prim : g.meshes[size_t(node.mesh)].primitives) {
            // A mode of -1 means the file gave none, and glTF's default is triangles. Points,
            // lines, strips and fans are passed over.
            if (prim.mode != TINYGLTF_MODE_TRIANGLES && prim.mode != -1) continue;
            // Gives the accessor's index, or -1 when the primitive lacks the attribute.
            auto attr = [&](const char* name) {
                auto it = prim.attributes.find(name);
                return it == prim.attributes.end() ? -1 : it->second;
            };
            std::vector<float> pos, nrm, uv, col, wts;
            std::vector<uint32_t> jts, idx;
            if (attr("POSITION") < 0) {
                error = fmt::format("mesh {} has no positions", g.meshes[size_t(node.mesh)].name);
                return false;
            }
            if (!rd.floats(attr("POSITION"), 3, pos, "positions")) return false;
            const size_t count = pos.size() / 3;
            if (attr("NORMAL") >= 0 && !rd.floats(attr("NORMAL"), 3, nrm, "normals")) return false;
            if (attr("TEXCOORD_0") >= 0 && !rd.floats(attr("TEXCOORD_0"), 2, uv, "texture coordinates"))
                return false;
            int colourWidth = 4;
            if (attr("COLOR_0") >= 0) {
                const int w =
                    tinygltf::GetNumComponentsInType(uint32_t(g.accessors[size_t(attr("COLOR_0"))].type));
                // Colours may come with or without alpha. Any other width is asked for as 4, which
                // floats then refuses.
                colourWidth = w == 3 ? 3 : 4;
                if (!rd.floats(attr("COLOR_0"), colourWidth, col, "colours")) return false;
            }
            if (skinned) {
                if (attr("JOINTS_0") < 0 || attr("WEIGHTS_0") < 0) {
                    error = "a skinned mesh without joints or weights";
                    return false;
                }
                if (!rd.ints(attr("JOINTS_0"), 4, jts, "joints")) return false;
                if (!rd.floats(attr("WEIGHTS_0"), 4, wts, "weights")) return false;
            }
            // The vertex loop indexes every array by the position count, so optional attributes
            // must be either absent or complete.
            if ((!nrm.empty() && nrm.size() != pos.size()) || (!uv.empty() && uv.size() / 2 != count) ||
                (!col.empty() && col.size() / size_t(colourWidth) != count) ||
                (skinned && (jts.size() / 4 != count || wts.size() / 4 != count))) {
                error = "a mesh's attributes differ in count";
                return false;
            }
            if (prim.indices >= 0) {
                if (!rd.ints(prim.indices, 1, idx, "indices")) return false;
            } else {
                // Without indices each run of three vertices is a triangle, so counting up gives
                // the same result.
                for (uint32_t i = 0; i < count; ++i) idx.push_back(i);
            }
            // A primitive's indices start from 0, but all share one vertex list: after 100 earlier
            // vertices, index 5 becomes 105.
            const auto base = uint32_t(out.vertices.size());
            for (size_t v = 0; v < count; ++v) {
                ModelVertex mv;
                mv.position = mirror(glm::vec3(pos[v * 3], pos[v * 3 + 1], pos[v * 3 + 2]));
                if (!nrm.empty()) mv.normal = mirror(glm::vec3(nrm[v * 3], nrm[v * 3 + 1], nrm[v * 3 + 2]));
                if (!uv.empty()) mv.uv = {uv[v * 2], uv[v * 2 + 1]};
                if (!col.empty()) {
                    for (int k = 0; k < 4; ++k) {
                        // Colours without alpha are made opaque.
                        const float c = k < colourWidth ? col[v * size_t(colourWidth) + size_t(k)] : 1.0f;
                        mv.color[k] = uint8_t(std::clamp(c, 0.0f, 1.0f) * 255.0f + 0.5f);
                    }
                }
                if (skinned) {
                    float sum = 0;
                    for (int k = 0; k < 4; ++k) sum += wts[v * 4 + size_t(k)];
                    for (int k = 0; k < 4; ++k) {
                        const uint32_t j = jts[v * 4 + size_t(k)];
                        // Weights are rescaled to add up to 1: 2, 1, 1, 0 become 0.5, 0.25, 0.25,
                        // 0. If all are zero the vertex hangs wholly on its first joint, rather
                        // than dividing by zero.
                        const float w = sum > 0 ? wts[v * 4 + size_t(k)] / sum : (k == 0 ? 1.0f : 0.0f);
                        // Only joints that carry weight are checked, as unused places may hold any
                        // number; those are stored as 0 below.
                        if (w > 0 && j >= out.joints.size()) {
                            error = fmt::format("vertex {} names joint {}, past its skeleton of {} joints", v,
                                                j, out.joints.size());
                            return false;
                        }
                        mv.joints[k] = uint8_t(w > 0 ? j : 0);
                        mv.weights[k] = uint8_t(w * 255.0f + 0.5f);
                    }
                } else {
                    // Node matrices follow the joints in the palette. With 30 joints, a rigid mesh
                    // on node 4 uses slot 34, so it goes through the same skinning sum as a
                    // skinned one, at full weight.
                    mv.joints[0] = uint8_t(out.joints.size() + size_t(newIndex[gi]));
                    mv.weights[0] = 255;
                }
                out.vertices.push_back(mv);
            }
            // One or two indices left over at the end make no triangle and are dropped.
            for (size_t t = 0; t + 2 < idx.size(); t += 3) {
                for (int k : {0, 2, 1}) {  // mirrored: the winding turns
                    // Compared with this primitive's own count, before base is added; afterwards a
                    // bad index could land on another primitive's vertex.
                    if (idx[t + size_t(k)] >= count) {
                        error =
                            fmt::format("an index {} past the mesh's {} corners", idx[t + size_t(k)], count);
                        return false;
                    }
                    out.indices.push_back(base + idx[t + size_t(k)]);
                }
            }
        }
        // One range covers all of the node's primitives and carries the node's name, not the
        // mesh's. Nodes that added no triangles get none.
        if (uint32_t(out.indices.size()) > rangeStart)
            out.ranges.push_back({node.name, rangeStart, uint32_t(out.indices.size()) - rangeStart});
    }
    // Past this point there is at least one vertex, so the bounds worked out at the end are real.
    if (out.indices.empty()) {
        error = "no triangles";
        return false;
    }

    // Animations.
    for (const tinygltf::Animation& a : g.animations) {
        ModelClip clip;
        clip.name = a.name;
        for (const tinygltf::AnimationChannel& ch : a.channels) {
            if (ch.target_node < 0 || size_t(ch.target_node) >= g.nodes.size() || ch.sampler < 0 ||
                size_t(ch.sampler) >= a.samplers.size()) {
                error = fmt::format("clip {}: a channel names a node or sampler that is not there", a.name);
                return false;
            }
            ModelChannel c;
            // The file's node number becomes the output index, which is also the node's place in a
            // pose.
            c.node = newIndex[size_t(ch.target_node)];
            int width = 3;
            if (ch.target_path == "translation") {
                c.path = ModelChannel::Path::Translation;
            } else if (ch.target_path == "rotation") {
                c.path = ModelChannel::Path::Rotation;
                width = 4;
            } else if (ch.target_path == "scale") {
                c.path = ModelChannel::Path::Scale;
            } else {
                continue;  // morph weights: not drawn
            }
            const tinygltf::AnimationSampler& s = a.samplers[size_t(ch.sampler)];
            c.step = s.interpolation == "STEP";
            const bool cubic = s.interpolation == "CUBICSPLINE";
            std::vector<float> times, values;
            if (!rd.floats(s.input, 1, times, "clip times") ||
                !rd.floats(s.output, width, values, "clip values"))
                return false;
            // A cubic key holds an incoming tangent, the value and an outgoing tangent, so there
            // are three times as many entries.
            const size_t per = cubic ? 3 : 1;
            // Refusing empty channels here is what lets sampleClip read the first and last key
            // without asking.
            if (times.empty() || values.size() != times.size() * size_t(width) * per) {
                error = fmt::format("clip {}: {} times for {} values", a.name, times.size(),
                                    values.size() / size_t(width));
                return false;
            }
            for (size_t k = 0; k < times.size(); ++k) {
                // sampleClip searches the times by bisection, which needs them in order. Equal
                // neighbours are allowed and handled there.
                if (k > 0 && times[k] < times[k - 1]) {
                    error = fmt::format("clip {}: its times go backwards", a.name);
                    return false;
                }
                // Picks the value and skips the tangents: for key 2 of a cubic translation the
                // offset is (2 * 3 + 1) * 3 = 21. Such curves are then played as straight lines
                // between their keys.
                const float* v = &values[(k * per + (cubic ? 1 : 0)) * size_t(width)];
                glm::vec4 val;
                if (width == 4) {
                    // Mirrored and normalised as the nodes' rotations are, then stored as x, y, z,
                    // w; sampleClip puts w first again.
                    const glm::quat q = mirror(glm::normalize(glm::quat(v[3], v[0], v[1], v[2])));
                    val = {q.x, q.y, q.z, q.w};
                } else {
                    glm::vec3 t(v[0], v[1], v[2]);
                    if (c.path == ModelChannel::Path::Translation) t = mirror(t);
                    val = glm::vec4(t, 0.0f);
                }
                c.values.push_back(val);
            }
            c.times = std::move(times);
            // The clip lasts as long as its longest channel; shorter ones hold their last value.
            clip.length = std::max(clip.length, c.times.back());
            clip.channels.push_back(std::move(c));
        }
        out.clips.push_back(std::move(clip));
    }

    // The base colour picture of the first material that has one.
    for (const tinygltf::Material& mat : g.materials) {
        const int t = mat.pbrMetallicRoughness.baseColorTexture.index;
        if (t < 0) continue;
        if (size_t(t) >= g.textures.size() || g.textures[size_t(t)].source < 0 ||
            size_t(g.textures[size_t(t)].source) >= g.images.size()) {
            error = fmt::format("material {} names texture {}, which is not there", mat.name, t);
            return false;
        }
        const tinygltf::Image& img = g.images[size_t(g.textures[size_t(t)].source)];
        // Only 8-bit RGBA is taken, and the byte count must match the size, since the pixels are
        // handed on as a plain array with just a width and height.
        if (img.width < 1 || img.height < 1 || img.bits != 8 || img.component != 4 ||
            img.image.size() != size_t(img.width) * size_t(img.height) * 4) {
            error = fmt::format("texture {} is not a picture that could be read (image {})", t, img.name);
            return false;
        }
        out.texture = img.image;
        out.textureWidth = img.width;
        out.textureHeight = img.height;
        break;
    }

    // Bounds in the rest pose.
    std::vector<NodePose> pose;
    // The stored positions are not yet in place, so the bounds are taken from vertices carried
    // through the rest pose's palette by the same weighted sum that skinning uses.
    restPose(out, pose);
    std::vector<glm::mat4> globals, palette;
    nodeGlobals(out, pose, globals);
    paletteOf(out, globals, palette);
    bool first = true;
    for (const ModelVertex& v : out.vertices) {
        glm::vec3 p(0.0f);
        for (int k = 0; k < 4; ++k)
            if (v.weights[k])
                p += glm::vec3(palette[v.joints[k]] * glm::vec4(v.position, 1)) * (v.weights[k] / 255.0f);
        // The first vertex sets both corners; starting from zero would pull the origin into the
        // box.
        out.boundsMin = first ? p : glm::min(out.boundsMin, p);
        out.boundsMax = first ? p : glm::max(out.boundsMax, p);
        first = false;
    }
    return true;
}

}  // namespace

// The first match wins when names repeat; -1 when there is none. The index fits a pose and the
// lists of matrices as well.
int ModelData::findNode(std::string_view name) const {
    for (size_t i = 0; i < nodes.size(); ++i)
        if (nodes[i].name == name) return int(i);
    return -1;
}

// As findNode, with the first of any clips that share a name.
int ModelData::findClip(std::string_view name) const {
    for (size_t i = 0; i < clips.size(); ++i)
        if (clips[i].name == name) return int(i);
    return -1;
}

// Clears out at the start and again if conversion fails, so after a false return it is empty.
// Errors begin with the file's path.
bool readModelFile(const std::filesystem::path& file, ModelData& out, std::string& error) {
    out = ModelData{};
    std::ifstream in(file, std::ios::binary);
    if (!in) {
        error = fmt::format("{}: cannot be read ({})", file.string(),
                            std::filesystem::exists(file) ? "not readable" : "no such file");
        return false;
    }
    std::vector<unsigned char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The limit is 67108864 bytes, which also keeps the size within the unsigned value the loader
    // takes.
    if (bytes.size() > (64u << 20)) {
        error = fmt::format("{}: {} bytes, more than a model may have", file.string(), bytes.size());
        return false;
    }
    tinygltf::TinyGLTF loader;
    tinygltf::Model g;
    std::string err, warn;
    // Buffers and pictures kept in separate files are looked up relative to the model's own
    // folder.
    const std::string base = file.parent_path().string();
    bool ok = false;
    // The content decides before the extension does: a binary model is recognised by its first
    // four bytes under any name. A .glb file without them still goes to the binary loader.
    const bool binary = bytes.size() >= 4 && std::memcmp(bytes.data(), "glTF", 4) == 0;
    if (binary || file.extension() == ".glb") {
        ok = loader.LoadBinaryFromMemory(&g, &err, &warn, bytes.data(), unsigned(bytes.size()), base);
    } else {
        ok = loader.LoadASCIIFromString(&g, &err, &warn, reinterpret_cast<const char*>(bytes.data()),
                                        unsigned(bytes.size()), base);
    }
    if (!ok) {
        while (!err.empty() && (err.back() == '\n' || err.back() == ' ')) err.pop_back();
        // Joins the loader's lines into one, so the reason fits in a single message.
        for (char& c : err)
            if (c == '\n') c = ';';
        error = fmt::format("{}: not a glTF model that could be read ({})", file.string(),
                            err.empty() ? "no reason given" : err);
        return false;
    }
    std::string why;
    if (!convert(g, out, why)) {
        error = fmt::format("{}: {}", file.string(), why);
        out = ModelData{};
        return false;
    }
    return true;
}

// The base for blending: call it before sampleClip, which only changes the parts its channels
// animate and leaves the rest as found.
void restPose(const ModelData& m, std::vector<NodePose>& pose) {
    pose.resize(m.nodes.size());
    for (size_t i = 0; i < m.nodes.size(); ++i)
        pose[i] = {m.nodes[i].translation, m.nodes[i].rotation, m.nodes[i].scale};
}

// Blends one clip into a pose that is already filled, so clips can be layered by repeated calls,
// and the order of the calls matters. Time is held at the clip's ends, not wrapped, so looping is
// up to the caller. The mask has one entry per node, zero to leave it alone; an empty mask lets
// all through.
void sampleClip(const ModelData& m, const ModelClip& clip, float time, float weight,
                std::vector<NodePose>& pose, const std::vector<uint8_t>& mask) {
    (void)m;
    if (weight <= 0) return;
    for (const ModelChannel& c : clip.channels) {
        if (size_t(c.node) >= pose.size() || (!mask.empty() && !mask[size_t(c.node)])) continue;
        const auto& ts = c.times;
        glm::vec4 v;
        // Besides holding the first value, this makes sure that the search below finds at least
        // one key at or before the time.
        if (time <= ts.front()) {
            v = c.values.front();
        } else if (time >= ts.back()) {
            v = c.values.back();
        } else {
            // The first key later than the time, so k - 1 and k enclose it. With keys at 0, 1 and
            // 2, time 1.5 gives k = 2 and f = 0.5; time 1 also gives k = 2, with f = 0.
            const size_t k = size_t(std::upper_bound(ts.begin(), ts.end(), time) - ts.begin());
            const float t0 = ts[k - 1], t1 = ts[k];
            // A stepped channel stays on the earlier key until the next is reached. The other test
            // keeps two keys at the same time from dividing by zero.
            const float f = c.step || t1 <= t0 ? 0.0f : (time - t0) / (t1 - t0);
            if (c.path == ModelChannel::Path::Rotation) {
                const glm::vec4 a = c.values[k - 1], b = c.values[k];
                // Slerp turns at an even rate and keeps unit length, which mixing the four numbers
                // would not.
                const glm::quat q =
                    glm::slerp(glm::quat(a.w, a.x, a.y, a.z), glm::quat(b.w, b.x, b.y, b.z), f);
                v = {q.x, q.y, q.z, q.w};
            } else {
                v = glm::mix(c.values[k - 1], c.values[k], f);
            }
        }
        NodePose& p = pose[size_t(c.node)];
        switch (c.path) {
            case ModelChannel::Path::Translation:
                // Moves from the pose so far toward the clip's value: 2 toward 4 at weight 0.25
                // gives 2.5.
                p.t = glm::mix(p.t, glm::vec3(v), weight);
                break;
            case ModelChannel::Path::Scale:
                p.s = glm::mix(p.s, glm::vec3(v), weight);
                break;
            case ModelChannel::Path::Rotation:
                // At full weight the clip's rotation is taken exactly, whatever was there before.
                p.r = weight >= 1 ? glm::quat(v.w, v.x, v.y, v.z)
                                  : glm::slerp(p.r, glm::quat(v.w, v.x, v.y, v.z), weight);
                break;
        }
    }
}

// A single pass is enough because every parent stands before its children, so its matrix is ready
// when they need it. The pose must have an entry for each node.
void nodeGlobals(const ModelData& m, const std::vector<NodePose>& pose, std::vector<glm::mat4>& globals) {
    globals.resize(m.nodes.size());
    for (size_t i = 0; i < m.nodes.size(); ++i) {
        const glm::mat4 local = trs(pose[i]);
        const int p = m.nodes[i].parent;
        globals[i] = p < 0 ? local : globals[size_t(p)] * local;
    }
}

// Puts the joints' matrices first and the nodes' after them, the layout that convert assumed when
// it gave vertices their slots. The two must change together.
void paletteOf(const ModelData& m, const std::vector<glm::mat4>& globals, std::vector<glm::mat4>& palette) {
    palette.resize(m.paletteSize());
    // The inverse bind matrix takes a vertex from the mesh's space into the joint's, and the
    // joint's global matrix carries it to where the pose has it.
    for (size_t j = 0; j < m.joints.size(); ++j)
        palette[j] = globals[size_t(m.joints[j])] * m.inverseBinds[j];
    // Rigid vertices are already in their node's space, so they need no inverse bind matrix.
    for (size_t n = 0; n < m.nodes.size(); ++n) palette[m.joints.size() + n] = globals[n];
}

}  // namespace cf::desktop
