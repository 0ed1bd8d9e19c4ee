#pragma once
// Scene data: JSON scenes and templates, the content tables, asset names. The format is written down in
// docs/scene-format.md.
//
//   std::string error;
//   if (!loadContent(engine, "content", kSceneCount, error)) logLine(error);   // scenes.json + assets.json
//   engine.loadSceneNow(0);
//
// Loading never half-creates anything: a scene source checks the whole file (and every template it uses)
// in prepare() and only then builds; a bad file leaves the running scene as it was and names the file, the
// place in it and what was expected.
#include <nlohmann/json.hpp>

#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "platform/engine.h"
#include "platform/value.h"

namespace cf {

namespace scene {
class JsonTemplate;
class Loader;
}  // namespace scene

// What the content folder holds: asset names by kind ("clip", "picture", "movie") and the templates, read
// from the folder on first use and kept. Always owned by a shared_ptr (make() or open()).
class ContentCatalog : public std::enable_shared_from_this<ContentCatalog> {
  public:
    using AssetTable = std::map<std::string, std::set<std::string, std::less<>>, std::less<>>;
    static constexpr const char* kAssetKinds[] = {"clip", "picture", "movie"};

    static std::shared_ptr<ContentCatalog> make(std::filesystem::path dir, AssetTable assets = {});
    // Reads <dir>/assets.json. Null with the reason (file and line:column, or the entry) if it is unusable.
    static std::shared_ptr<ContentCatalog> open(const std::filesystem::path& dir, std::string& error);

    const std::filesystem::path& dir() const { return dir_; }
    bool hasAsset(std::string_view kind, std::string_view name) const;
    // Kind of the first table listing the name, or "" (for asset fields that name no kind).
    std::string_view assetKindOf(std::string_view name) const;
    // How messages name a file: relative to the content folder when it lies inside it.
    std::string displayName(const std::filesystem::path& file) const;
    // Checks the files of the listed pictures and clips: a picture's pixel size is read from its PNG header
    // (so Image::setNativeSize knows it headless too); a listed picture or clip without its file is logged
    // once, by name.
    void checkMediaFiles() const;

    ContentCatalog(std::filesystem::path dir, AssetTable assets);  // use make()

  private:
    friend class scene::Loader;
    std::filesystem::path dir_;
    AssetTable assets_;
    // Loaded templates by name. A name is only here once its file loaded cleanly (or while it loads).
    mutable std::map<std::string, std::shared_ptr<scene::JsonTemplate>, std::less<>> templates_;
    mutable std::vector<std::string> loadJournal_;  // names first loaded during the load in progress
};

// A scene file as a scene source for Engine::setScene. The file is read and checked at a load only when it
// changed since the last one (its size, modification time or identity), so an edited file is picked up by
// the next load and an unchanged one costs no reading.
std::unique_ptr<SceneSource> jsonScene(const std::filesystem::path& file,
                                       std::shared_ptr<const ContentCatalog> content);

// A template by its name: the file path relative to the content folder without ".json" ("templates/Enemy").
// Loaded once and then shared. Empty with the reason if the file is missing or bad.
TemplateRef loadTemplate(const ContentCatalog& content, std::string_view name, std::string& error);

// Reads <contentDir>/assets.json and <contentDir>/scenes.json and gives the engine a scene source for every
// listed build index, 0 to sceneCount - 1 (the game's own count). All or nothing: on an error the engine is
// left as it was.
bool loadContent(Engine& engine, const std::filesystem::path& contentDir, int sceneCount, std::string& error);
// The catalog loadContent installed (null before), for game code that loads templates by name.
std::shared_ptr<const ContentCatalog> loadedContent(const Engine& engine);

// Creates a template's tree at a world position and rotation and spawns it, first applying overrides given
// as in scene data: [{"path": "Gun", "type": "Type", "fields": {...}}, ...]. Relative references in the
// overrides resolve inside the new tree, absolute ones in the running scene. Bad overrides create nothing:
// the reason is logged and the result is null.
Entity* instantiateWithOverrides(const TemplateRef& tmpl, const glm::vec3& position,
                                 const glm::quat& rotation, Entity* parent, const nlohmann::json& overrides);

}  // namespace cf
