/*
 * Works out where a template's touch controls would sit on a screen of a given size, reading only
 * the template's node descriptions and building nothing. The one public function finds the first
 * canvas, then walks the nodes below it with an explicit stack whose items carry the rectangle and
 * path handed down from the parent. The small helpers read fields out of the descriptions and
 * supply a default where the data gives no usable value.
 */
#include "platform/touch_control.h"

#include <algorithm>
#include <memory>

#include "platform/registry.h"
#include "platform/scene_internal.h"

namespace cf {
CF_REGISTER_COMPONENT(TouchControl);

namespace {

// A field in any form but Plain counts as absent, and the search goes on through further
// components of the same type. The result points into the node, so it must not outlive the tree.
const scene::FieldDesc* fieldOf(const scene::NodeDesc& n, std::string_view type, std::string_view field) {
    for (const scene::ComponentDesc& c : n.components) {
        if (c.typeName() != type) continue;
        for (const scene::FieldDesc& f : c.fields) {
            if (f.name == field && f.value.form == scene::Form::Plain) return &f;
        }
    }
    return nullptr;
}

bool has(const scene::NodeDesc& n, std::string_view type) {
    return std::any_of(n.components.begin(), n.components.end(),
                       [&](const scene::ComponentDesc& c) { return c.typeName() == type; });
}

// T is deduced from the fallback, so the fallback's type also picks the type the stored value must
// have; a mismatch yields the fallback.
template <class T>
T valueOf(const scene::NodeDesc& n, std::string_view type, std::string_view field, T fallback) {
    const scene::FieldDesc* f = fieldOf(n, type, field);
    const T* v = f ? f->value.plain.as<T>() : nullptr;
    return v ? *v : fallback;
}

}  // namespace

std::vector<TemplateTouchControl> touchControlsOfTemplate(const ContentCatalog& content,
                                                          std::string_view templateName, glm::vec2 screen,
                                                          std::string& error) {
    std::vector<TemplateTouchControl> out;
    // Keeps the template alive for the whole walk: the tree and every node reference below borrow
    // from it.
    const TemplateRef held = loadTemplate(content, templateName, error);
    const auto* tmpl = dynamic_cast<const scene::JsonTemplate*>(held.get());
    if (!tmpl) {
        if (error.empty()) error = std::string(templateName) + ": not a template of the content";
        return out;
    }
    const scene::Tree& tree = tmpl->tree;
    int canvas = -1;
    for (size_t i = 0; i < tree.nodes.size() && canvas < 0; ++i) {
        if (has(tree.nodes[i], "Canvas")) canvas = int(i);
    }
    // A template without a canvas gives an empty list, and no reason is set here.
    if (canvas < 0) return out;
    // As Layout lays out a canvas: its reference scaled by the smaller ratio, each UITransform placed by
    // its anchor and pivot inside its parent's rectangle.
    // UITransform's own defaults (platform/ui.h).
    const struct { glm::vec2 anchoredPosition{0.0f}, size{100.0f}, anchor{0.5f}, pivot{0.5f}; } defaults;
    // The floor of 1 keeps a zero or negative reference size out of the divisions below.
    const glm::vec2 ref =
        glm::max(valueOf(tree.nodes[size_t(canvas)], "Canvas", "referenceResolution", glm::vec2(1280, 720)),
                 glm::vec2(1.0f));
    // Screen 2560 by 1080 with reference 1280 by 720 gives min(2, 1.5) = 1.5.
    const float scale = std::min(screen.x / ref.x, screen.y / ref.y);
    struct Item {
        int node;
        LayoutRect rect;
        std::string name;
    };
    std::vector<Item> stack;
    const auto& top = tree.nodes[size_t(canvas)].children;
    // Pushed in reverse so that the first child is popped first. The canvas itself is never an
    // item, so paths start below it.
    for (auto it = top.rbegin(); it != top.rend(); ++it)
        stack.push_back({*it, {{0, 0}, screen}, tree.nodes[size_t(*it)].name});
    while (!stack.empty()) {
        // A copy, because the pop and the later pushes would invalidate a reference.
        Item item = stack.back();
        stack.pop_back();
        const scene::NodeDesc& n = tree.nodes[size_t(item.node)];
        if (has(n, "Canvas")) continue;  // a canvas inside is laid out as a canvas of its own
        if (has(n, "UITransform")) {
            const glm::vec2 size = valueOf(n, "UITransform", "size", defaults.size) * scale;
            const glm::vec2 anchor = valueOf(n, "UITransform", "anchor", defaults.anchor);
            const glm::vec2 pivot = valueOf(n, "UITransform", "pivot", defaults.pivot);
            const glm::vec2 pos = valueOf(n, "UITransform", "anchoredPosition", defaults.anchoredPosition);
            // With a 1920 by 1080 parent, scale 1.5 and all defaults, the size is 150, the anchor
            // point (960, 540) and min (885, 465).
            const glm::vec2 anchorAt = item.rect.min + item.rect.size() * anchor;
            const glm::vec2 min = anchorAt + pos * scale - size * pivot;
            item.rect = {min, min + size};
        }
        if (has(n, "TouchControl")) {
            TemplateTouchControl c;
            c.name = item.name;
            c.picture = valueOf(n, "Image", "picture", Asset{}).name;
            c.color = valueOf(n, "Image", "color", Color{});
            c.rect = item.rect;
            out.push_back(std::move(c));
        }
        // Children receive the rectangle just computed, or the inherited one if this node has no
        // UITransform.
        for (auto it = n.children.rbegin(); it != n.children.rend(); ++it)
            stack.push_back({*it, item.rect, item.name + "/" + tree.nodes[size_t(*it)].name});
    }
    return out;
}

}  // namespace cf
