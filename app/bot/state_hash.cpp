/*
 * Boils the running game down to one 64-bit number per StatePart, so that two runs can be compared
 * part by part. hashState sends a Walk through the entity tree; the Walk fills five running hashes
 * side by side, with a HashingDescriber sorting each described field into one of three of them.
 * The preferences, the random generator and the clocks are added after the walk. Each running hash
 * depends on the order of what it is fed, so a change to the visiting order changes the result.
 * hashFolder applies the same hash to file names and contents.
 */
#include "app/bot/state_hash.h"

#include "core/OptionKeys.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <vector>

#include "platform/describe.h"
#include "platform/engine.h"
#include "platform/entity.h"
#include "platform/prefs_system.h"

namespace cf::bot {

namespace {

std::string lower(std::string_view s) {
    std::string out(s);
    // The cast matters: tolower is undefined for negative values, which a plain char above 127 may
    // be.
    for (char& c : out) c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

void hashValue(Fnv& h, const Value& v) {
    // The type's index goes in first: int 0 and float 0 are the same four zero bytes and would
    // otherwise hash alike.
    h.pod(uint8_t(v.v.index()));
    std::visit(
        [&h](const auto& x) {
            using T = std::decay_t<decltype(x)>;
            if constexpr (std::is_same_v<T, std::monostate>) {
            } else if constexpr (std::is_same_v<T, bool> || std::is_same_v<T, int> ||
                                 std::is_same_v<T, float>) {
                // Floats go in by their bits, with no tolerance: the smallest rounding difference
                // changes the hash.
                h.pod(x);
            } else if constexpr (std::is_same_v<T, std::string>) {
                h.str(x);
            } else if constexpr (std::is_same_v<T, glm::vec2> || std::is_same_v<T, glm::vec3>) {
                h.pod(x);
            } else if constexpr (std::is_same_v<T, Color>) {
                h.pod(x.r), h.pod(x.g), h.pod(x.b), h.pod(x.a);
            } else if constexpr (std::is_same_v<T, EntityRef>) {
                // Handles carry process-wide generations; the target's name is what two runs share.
                const Entity* e = x.get();
                h.str(e ? std::string_view(e->name()) : std::string_view("-"));
            } else if constexpr (std::is_same_v<T, Ref<Component>>) {
                const Component* c = x.get();
                h.str(c ? std::string_view(c->entity().name()) : std::string_view("-"));
                h.str(c ? c->typeName() : std::string_view("-"));
            } else if constexpr (std::is_same_v<T, TemplateRef>) {
                // Only whether a template is set counts, not which one.
                h.pod(bool(x));
            } else if constexpr (std::is_same_v<T, Asset>) {
                h.str(x.name);
            } else if constexpr (std::is_same_v<T, ValueList>) {
                h.pod(uint32_t(x.size()));
                for (const Value& e : x) hashValue(h, e);
            }
        },
        v.v);
}

class HashingDescriber : public Describer {
  public:
    HashingDescriber(Fnv& hp, Fnv& ammo, Fnv& fields)
        : Describer(false), hp_(hp), ammo_(ammo), fields_(fields) {}

    void field(const char* name, const FieldRef& ref) override {
        // A field without a getter has no value to read, and bindings are left out of the hash
        // altogether.
        if (!ref.get || ref.kind == Kind::Bindings) return;
        Fnv& to = partFor(name, ref.kind);
        to.str(name);
        hashValue(to, ref.get(ref.target));
    }

  private:
    // Only numbers can leave the general part. Case is ignored, and hit points need the whole name
    // while ammunition needs just a piece of it: an int "maxAmmo" goes to ammo_, a bool "hasAmmo"
    // or an int "maxHitPoints" to fields_.
    Fnv& partFor(const char* name, Kind kind) {
        const bool number = kind == Kind::Int || kind == Kind::Float;
        if (!number) return fields_;
        const std::string n = lower(name);
        if (n == "hitpoints") return hp_;
        if (n.find("ammo") != std::string::npos || n.find("bullet") != std::string::npos ||
            n.find("grenade") != std::string::npos)
            return ammo_;
        return fields_;
    }
    Fnv& hp_;
    Fnv& ammo_;
    Fnv& fields_;
};

struct Walk {
    Fnv transforms, active, hp, ammo, fields;

    void entity(const Entity& e) {
        active.str(e.name());
        active.pod(e.activeSelf());
        active.pod(e.activeInHierarchy());
        const glm::vec3 p = e.position();
        const glm::quat r = e.rotation();
        transforms.pod(p);
        transforms.pod(r.x), transforms.pod(r.y), transforms.pod(r.z), transforms.pod(r.w);
        HashingDescriber d(hp, ammo, fields);
        for (const auto& c : e.components()) {
            // The type name goes in even if the component describes no field, so adding or
            // removing one still shows.
            fields.str(c->typeName());
            c->describe(d);
        }
        // Depth first, each parent before its children, in the order children() gives.
        for (const Entity* child : e.children()) entity(*child);
    }
};

}  // namespace

const char* statePartName(StatePart p) {
    switch (p) {
        case StatePart::Transforms:
            return "transforms";
        case StatePart::Active:
            return "active flags";
        case StatePart::HitPoints:
            return "hit points";
        case StatePart::Ammunition:
            return "ammunition";
        case StatePart::Fields:
            return "other component fields";
        case StatePart::Saved:
            return "saved store";
        case StatePart::Random:
            return "random generator";
        case StatePart::Time:
            return "time";
        case StatePart::Count:
            break;
    }
    return "?";
}

StateHash hashState(const Engine& engine) {
    Walk w;
    for (const Entity* root : engine.roots()) w.entity(*root);
    StateHash s;
    s.parts[size_t(StatePart::Transforms)] = w.transforms.value();
    s.parts[size_t(StatePart::Active)] = w.active.value();
    s.parts[size_t(StatePart::HitPoints)] = w.hp.value();
    s.parts[size_t(StatePart::Ammunition)] = w.ammo.value();
    s.parts[size_t(StatePart::Fields)] = w.fields.value();
    // The window's own options (the language, the display, the crosshair) only change what is drawn: a
    // recording replays the same whatever they are.
    s.parts[size_t(StatePart::Saved)] = prefs().fingerprint(OptionKeys::windowOnly());
    s.parts[size_t(StatePart::Random)] = engine.randomFingerprint();
    Fnv t;
    const Time& time = engine.time();
    t.pod(time.time), t.pod(time.realTime), t.pod(time.timeSinceSceneLoad), t.pod(time.timeScale);
    t.pod(time.fixedTime), t.pod(time.frameCount), t.pod(time.physicsSteps), t.pod(time.smoothDelta);
    s.parts[size_t(StatePart::Time)] = t.value();
    return s;
}

// On failure returns 0 and sets `error`; on success `error` is left as it was, so clear it before
// the call.
uint64_t hashFolder(const std::filesystem::path& folder, std::string& error) {
    namespace fs = std::filesystem;
    std::error_code ec;
    std::vector<fs::path> files;
    for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->is_regular_file(ec)) files.push_back(fs::relative(it->path(), folder, ec));
    }
    if (ec) {
        error = "cannot read " + folder.string() + ": " + ec.message();
        return 0;
    }
    // Directory iteration has no fixed order, so without the sort the same files could hash
    // differently.
    std::sort(files.begin(), files.end());
    Fnv h;
    std::vector<char> buffer(1 << 16);
    for (const fs::path& rel : files) {
        // The relative path with forward slashes keeps the hash independent of where the folder
        // lies.
        h.str(rel.generic_string());
        std::ifstream in(folder / rel, std::ios::binary);
        if (!in) {
            error = "cannot read " + (folder / rel).string();
            return 0;
        }
        // The last, short read fails but still delivers bytes, hence the gcount test: 100000 bytes
        // arrive as 65536, then 34464 from a failed read, then 0 ends the loop.
        while (in.read(buffer.data(), std::streamsize(buffer.size())) || in.gcount() > 0) {
            h.bytes(buffer.data(), size_t(in.gcount()));
        }
    }
    return h.value();
}

}  // namespace cf::bot
