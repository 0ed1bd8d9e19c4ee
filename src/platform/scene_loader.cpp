// Scene sources, the content tables and run-time template instances (the file format: docs/scene-format.md).
#include "platform/scene_loader.h"

#include <fmt/format.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <fstream>
#include <optional>
#include <vector>

#include "platform/file_read.h"
#include "platform/log.h"
#include "platform/scene_internal.h"
#include "platform/ui.h"

namespace cf {

using scene::Json;
using scene::LoadError;

// ---- the catalog ------------------------------------------------------------------------------------------

ContentCatalog::ContentCatalog(std::filesystem::path dir, AssetTable assets)
    : dir_(std::move(dir)), assets_(std::move(assets)) {}

std::shared_ptr<ContentCatalog> ContentCatalog::make(std::filesystem::path dir, AssetTable assets) {
    return std::make_shared<ContentCatalog>(std::move(dir), std::move(assets));
}

// Starts from an empty catalog and fills its asset table kind by kind. A LoadError thrown at any
// entry lands in the catch below, which drops the half-filled catalog and returns null; `error` is
// written only then.
std::shared_ptr<ContentCatalog> ContentCatalog::open(const std::filesystem::path& dir, std::string& error) {
    auto catalog = make(dir);
    const std::filesystem::path file = dir / "assets.json";
    const std::string label =
        file.generic_string();  // the tables are named in full: they say where content is
    try {
        const Json doc = scene::readJsonFile(file, label);
        if (!doc.is_object()) {
            throw LoadError{fmt::format("{}: expected an object of asset lists by kind, found {}", label,
                                        jsonExcerpt(doc))};
        }
        for (auto it = doc.begin(); it != doc.end(); ++it) {
            bool known = false;
            for (const char* k : kAssetKinds) known = known || it.key() == k;
            if (!known) {
                throw LoadError{fmt::format("{}: unknown asset kind \"{}\" (expected clip, picture, movie)",
                                            label, it.key())};
            }
            if (!it->is_array())
                throw LoadError{fmt::format("{}: {}: expected a list of names", label, it.key())};
            auto& names = catalog->assets_[it.key()];
            for (size_t i = 0; i < it->size(); ++i) {
                const Json& n = (*it)[i];
                if (!n.is_string() || n.get_ref<const std::string&>().empty()) {
                    throw LoadError{fmt::format("{}: {}[{}]: expected an asset name, found {}", label,
                                                it.key(), i, jsonExcerpt(n))};
                }
                names.insert(n.get<std::string>());
            }
        }
    } catch (const LoadError& e) {
        error = e.message;
        return nullptr;
    }
    return catalog;
}

bool ContentCatalog::hasAsset(std::string_view kind, std::string_view name) const {
    auto it = assets_.find(kind);
    return it != assets_.end() && it->second.find(name) != it->second.end();
}

// The table is a sorted map, so a name listed under both "picture" and "clip" gives "clip", the
// first in alphabetical order. The returned view points at the map's own key, so it must not
// outlive the catalog.
std::string_view ContentCatalog::assetKindOf(std::string_view name) const {
    for (auto& [kind, names] : assets_) {
        if (names.find(name) != names.end()) return kind;
    }
    return {};
}

std::string ContentCatalog::displayName(const std::filesystem::path& file) const {
    // Works on the text of the paths without touching the disk. With dir_ "content",
    // "content/scenes/a.json" becomes "scenes/a.json"; "other/a.json" would become
    // "../other/a.json" and is therefore shown as given.
    const std::filesystem::path rel = file.lexically_normal().lexically_relative(dir_.lexically_normal());
    if (!rel.empty() && *rel.begin() != "..") return rel.generic_string();
    return file.generic_string();
}

// ---- scenes and templates ---------------------------------------------------------------------------------

namespace {

class JsonScene final : public SceneSource {
  public:
    JsonScene(std::filesystem::path file, std::shared_ptr<const ContentCatalog> content)
        : file_(std::move(file)), content_(std::move(content)), label_(content_->displayName(file_)) {}

    std::string describeSource() const override { return label_; }

    // A file unchanged since it was last checked (same file, size and modification time) is built from the
    // tree kept then; any change reads and checks it again. Templates are the catalog's, kept as they are.
    bool prepare(std::string& error) override {
        // Withdrawn first, so that a prepare() that fails leaves instantiate() refusing to build.
        ready_ = false;
        // The stamp is taken before the file is read. If the file is saved again during the read,
        // the kept stamp is older than the file and the next prepare() reads it once more.
        const std::optional<Stamp> now = stampOf(file_);
        if (prepared_ && now && stamp_ && *now == *stamp_) {
            ready_ = true;
            return true;
        }
        prepared_.reset();
        stamp_.reset();
        try {
            scene::Scratch scratch;
            scene::Loader loader(*content_, scratch, label_);
            scene::Tree tree;
            loader.readScene(scene::readJsonFile(file_, label_), tree);
            loader.resolve(tree);
            prepared_ = std::move(tree);
            stamp_ = now;
            ready_ = true;
            return true;
        } catch (const LoadError& e) {
            error = e.message;
            return false;
        }
    }

    void instantiate(Engine& engine, std::vector<Entity*>& roots) override {
        if (!prepared_ || !ready_) {
            logf("error: {}: asked to build before a successful prepare", label_);
            return;
        }
        // One prepare() allows one build. The tree stays for the next load, but ready_ has to be
        // earned again, and that is where a changed file is noticed.
        ready_ = false;
        scene::buildTree(engine, *prepared_, nullptr, roots);
    }

  private:
    struct Stamp {
        dev_t device;
        ino_t inode;
        off_t size;
        timespec modified;
        // Nanoseconds are compared because two saves within one second can leave the same size.
        // Device and inode catch a different file moved into place under the same name.
        bool operator==(const Stamp& o) const {
            return device == o.device && inode == o.inode && size == o.size &&
                   modified.tv_sec == o.modified.tv_sec && modified.tv_nsec == o.modified.tv_nsec;
        }
    };
    static std::optional<Stamp> stampOf(const std::filesystem::path& file) {
        struct stat st {};
        if (::stat(file.c_str(), &st) != 0) return std::nullopt;
        return Stamp{st.st_dev, st.st_ino, st.st_size, st.st_mtim};
    }

    // The order of these members matters: the constructor moves its arguments into file_ and
    // content_ and then computes label_ from the members, so both must be declared before label_.
    std::filesystem::path file_;
    std::shared_ptr<const ContentCatalog> content_;
    std::string label_;
    std::optional<scene::Tree> prepared_;
    std::optional<Stamp> stamp_;  // of the file prepared_ was read from
    bool ready_ = false;          // prepare() succeeded and instantiate() has not run since
};

// Keeps the loaded content with the engine, so that game code can reach it without a global.
class ContentSystem final : public System {
  public:
    explicit ContentSystem(std::shared_ptr<const ContentCatalog> c) : catalog(std::move(c)) {}
    std::shared_ptr<const ContentCatalog> catalog;
};

// A path written in a table: relative, inside the content folder.
bool safeRelative(const std::string& p) {
    // A NUL has to be refused because it would end the path early once it is handed to the system
    // as a C string.
    if (p.empty() || p.front() == '/' || p.find('\\') != std::string::npos ||
        p.find('\0') != std::string::npos) {
        return false;
    }
    // A trailing slash shows up as an empty last part, so "scenes/" is refused. ".." is refused
    // wherever it stands, even in "a/../b.json", which would stay inside the folder.
    for (const auto& part : std::filesystem::path(p)) {
        if (part == ".." || part.empty()) return false;
    }
    return true;
}

}  // namespace

std::unique_ptr<SceneSource> jsonScene(const std::filesystem::path& file,
                                       std::shared_ptr<const ContentCatalog> content) {
    // Without a catalog the scene gets one with no asset names, rooted at its own folder: asset
    // fields other than null are then refused, and template names are looked up beside the scene
    // file.
    if (!content) content = ContentCatalog::make(file.parent_path());
    return std::make_unique<JsonScene>(file, std::move(content));
}

TemplateRef loadTemplate(const ContentCatalog& content, std::string_view name, std::string& error) {
    try {
        scene::Scratch scratch;
        scene::Loader loader(content, scratch, std::string(name));
        return TemplateRef{loader.loadTemplate(name, false)};
    } catch (const LoadError& e) {
        error = e.message;
        return {};
    }
}

namespace {

// A PNG's width and height from its header (the IHDR chunk that must come first), without decoding it.
std::optional<glm::vec2> pngSize(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    // The 24 bytes are the 8-byte signature, the chunk length (bytes 8 to 11), the chunk type (12
    // to 15), the width (16 to 19) and the height (20 to 23). A shorter file fails the read and
    // has no size.
    std::array<unsigned char, 24> h{};
    if (!in.read(reinterpret_cast<char*>(h.data()), std::streamsize(h.size()))) return std::nullopt;
    static constexpr unsigned char kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    if (!std::equal(std::begin(kSignature), std::end(kSignature), h.begin()) ||
        std::string_view(reinterpret_cast<const char*>(h.data()) + 12, 4) != "IHDR")
        return std::nullopt;
    // Big-endian: the bytes 0, 0, 1, 0 give 256. The casts come before the shifts because a byte
    // would otherwise be promoted to a signed int, and a high first byte would be shifted into its
    // sign.
    auto be32 = [&](size_t at) {
        return (uint32_t(h[at]) << 24) | (uint32_t(h[at + 1]) << 16) | (uint32_t(h[at + 2]) << 8) | h[at + 3];
    };
    return glm::vec2(float(be32(16)), float(be32(20)));
}

}  // namespace

// Problems found here are logged and do not fail the load. pngSize is tried first; the existence
// test afterwards only decides which message fits. Movies are not checked.
void ContentCatalog::checkMediaFiles() const {
    std::error_code ec;
    if (auto it = assets_.find("picture"); it != assets_.end()) {
        for (const std::string& name : it->second) {
            const std::filesystem::path file = dir_ / "pictures" / (name + ".png");
            if (auto size = pngSize(file)) {
                setPicturePixelSize(name, *size);
            } else if (!std::filesystem::exists(file, ec)) {
                logf("content: picture {} is listed but {} is missing; it shows as its colour", name,
                     displayName(file));
            } else {
                logf("content: picture {}: {} is not a PNG file", name, displayName(file));
            }
        }
    }
    if (auto it = assets_.find("clip"); it != assets_.end()) {
        for (const std::string& name : it->second) {
            const auto base = dir_ / "sounds" / name;
            // The extension is appended to the text, so a name with a dot in it, such as
            // "door.open", keeps its ending. With the error_code form a failing lookup counts as a
            // missing file instead of throwing.
            if (!std::filesystem::exists(base.string() + ".wav", ec) &&
                !std::filesystem::exists(base.string() + ".ogg", ec))
                logf("content: clip {} is listed but sounds/{}.wav (or .ogg) is missing; it plays silent",
                     name, name);
        }
    }
}

// Works in two phases: everything that can be refused is gathered into `files` first, and the
// engine's scene slots are touched only in the loop after the try block.
bool loadContent(Engine& engine, const std::filesystem::path& contentDir, int sceneCount,
                 std::string& error) {
    auto catalog = ContentCatalog::open(contentDir, error);
    if (!catalog) return false;
    catalog->checkMediaFiles();
    const std::filesystem::path tableFile = contentDir / "scenes.json";
    const std::string label = tableFile.generic_string();
    std::vector<std::optional<std::filesystem::path>> files(size_t(std::max(0, sceneCount)));
    try {
        const Json table = scene::readJsonFile(tableFile, label);
        if (!table.is_object()) throw LoadError{label + ": expected an object of scene files by build index"};
        for (auto it = table.begin(); it != table.end(); ++it) {
            const std::string& key = it.key();
            // A key is a single digit. With sceneCount 3 the upper bound is '3', so "0", "1" and
            // "2" pass, while "3", "01" and "10" are refused.
            if (key.size() != 1 || key[0] < '0' || key[0] >= char('0' + sceneCount)) {
                throw LoadError{
                    fmt::format("{}: \"{}\": expected a build index 0 to {}", label, key, sceneCount - 1)};
            }
            if (it->is_null()) continue;
            if (!it->is_string() || !safeRelative(it->get<std::string>())) {
                throw LoadError{
                    fmt::format("{}: \"{}\": expected a scene file inside the content folder, found {}",
                                label, key, jsonExcerpt(*it))};
            }
            const std::filesystem::path file = contentDir / it->get<std::string>();
            // Only the file itself is checked at this point. Its content is read by
            // JsonScene::prepare when the scene is loaded.
            if (const std::string why = whyNotAFile(file); !why.empty()) {
                throw LoadError{
                    fmt::format("{}: \"{}\": {} {}", label, key, catalog->displayName(file), why)};
            }
            files[size_t(key[0] - '0')] = file;
        }
    } catch (const LoadError& e) {
        error = e.message;
        return false;
    }
    // The new table replaces the old one whole: an index it leaves out has no scene.
    for (int i = 0; i < std::max(sceneCount, engine.sceneCount()); ++i) {
        // `i` can run past `files` when the engine had more scenes than sceneCount: with 5 before
        // and 3 now, indexes 3 and 4 get null. The new sources share one catalog, so a template
        // loaded for one scene is reused by the others.
        const bool listed = size_t(i) < files.size() && files[size_t(i)];
        engine.setScene(i, listed ? jsonScene(*files[size_t(i)], catalog) : nullptr);
    }
    if (auto* s = engine.system<ContentSystem>()) {
        s->catalog = catalog;
    } else {
        engine.addSystem<ContentSystem>(catalog);
    }
    return true;
}

std::shared_ptr<const ContentCatalog> loadedContent(const Engine& engine) {
    auto* s = engine.system<ContentSystem>();
    return s ? s->catalog : nullptr;
}

Entity* instantiateWithOverrides(const TemplateRef& tmpl, const glm::vec3& position,
                                 const glm::quat& rotation, Entity* parent, const nlohmann::json& overrides) {
    Engine* engine = currentEngine();
    if (!engine || !tmpl) {
        logLine(engine ? "error: instantiate: the template reference is empty"
                       : "error: instantiate: no engine");
        return nullptr;
    }
    // Null and [] both mean "no overrides" and take the direct way, which works for any kind of
    // template. An empty object {} is not among them: it goes on to the loader, which refuses it
    // for not being a list.
    const bool none = overrides.is_null() || (overrides.is_array() && overrides.empty());
    if (none) return engine->instantiate(*tmpl.get(), position, rotation, parent);
    const auto* source = dynamic_cast<const scene::JsonTemplate*>(tmpl.get());
    // A template holds its catalog weakly, so it may be gone by now. The locked pointer also keeps
    // the catalog alive while the loader below refers to it.
    const auto content = source ? source->content().lock() : nullptr;
    if (!content) {
        logf("error: instantiate {}: overrides need a template read from scene data",
             tmpl.get()->templateName());
        return nullptr;
    }
    try {
        scene::Scratch scratch;
        scene::Loader loader(*content, scratch, "instantiate " + source->templateName());
        // Overrides are written into a private copy of the tree, so the shared template and its
        // later instances stay unchanged. Fields taken from the template are already resolved;
        // resolve() below works on the ones the overrides left pending.
        scene::JsonTemplate copy(source->templateName(), source->content());
        copy.tree = source->tree;
        copy.loading = false;
        loader.readOverrides(Json(overrides), copy.tree, source->templateName());
        loader.resolve(copy.tree);
        return engine->instantiate(copy, position, rotation, parent);
    } catch (const LoadError& e) {
        logf("error: {}", e.message);
        return nullptr;
    }
}

}  // namespace cf
