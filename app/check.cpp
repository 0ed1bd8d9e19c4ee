#include "app/check.h"

#include "app/layout_check.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <functional>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "core/LevelRules.h"
#include "core/Scenes.h"
#include "framework/AI.h"
#include "framework/CharacterDamage.h"
#include "framework/ExplosiveObject.h"
#include "framework/NavMesh.h"
#include "framework/WaypointGroup.h"
#include "level/Gameplay_Script_Handler.h"
#include "level/Level_EventHandler.h"
#include "level/NPC_WaveManager.h"
#include "level/Survival_Script_Handler.h"
#include "menus/MyStoreHandler.h"
#include "platform/audio.h"
#include "platform/content_settings.h"
#include "platform/describe.h"
#include "platform/engine.h"
#include "platform/json_read.h"
#include "platform/language.h"
#include "platform/layout.h"
#include "platform/log.h"
#include "platform/physics.h"
#include "platform/registry.h"
#include "platform/scene_loader.h"
#include "platform/services.h"
#include "weapons/PlayerWeapons.h"

#ifdef CINDER_HAS_DESKTOP
#include "platform/desktop/desktop.h"
#include "platform/desktop/options.h"
#include "platform/entity.h"
#include "platform/ui.h"
#endif

namespace cf {

namespace {

using LevelRules::oneOf;

namespace fs = std::filesystem;

constexpr int kPriceEntries = 11;  // products 0 to 10
constexpr size_t kWeaponSlots = 11;
constexpr size_t kSurvivalStarts = 6;
constexpr size_t kSurvivalWaves = 8;
// Operations that end a level in success when a binding calls them (a death event, a timeline's end, a
// countdown's end).
const std::set<std::string, std::less<>> kCompletingOps = {
    "levelComplete_FailStatus", "level_complete_dailoug", "CompletedAllTargets", "CutSceneCompleted"};
// Scripted objects that complete a level by themselves once reached or run.
const std::set<std::string, std::less<>> kCompletingTypes = {"LevelCompleteTriggerHandler", "PlayCutScene",
                                                             "PlantingTrigger"};

// Component types of the game that no shipped scene or template needs to use, each with why.
const std::map<std::string, std::string, std::less<>> kUnusedTypesAllowed = {
    {"DemoTicker", "the engine's own demo scene (scenes/demo.json), outside the build's scene table"},
    {"Announcer", "the engine's own demo scene (scenes/demo.json), outside the build's scene table"},
    {"CamAndWeapAnimsEntry", "a record of the framework's contract that no component of the game lists"},
    {"MultiDimensionalIntEntry", "a record of the framework's contract that no component of the game lists"},
    {"MultiDimensionalWeaponsEntry",
     "a record of the framework's contract that no component of the game lists"},
};

bool contains(std::string_view s, std::string_view part) {
    return s.find(part) != std::string_view::npos;
}

// Every bindings field of a component, through its one description.
class BindingsCollector : public Describer {
  public:
    BindingsCollector() : Describer(false) {}
    // The kind tells what ref.target points at, so it is tested before the cast; fields of other
    // kinds are passed over.
    void field(const char*, const FieldRef& ref) override {
        if (ref.kind == Kind::Bindings) found.push_back(static_cast<const Bindings*>(ref.target));
    }
    std::vector<const Bindings*> found;
};

// The pointers lead into the component itself, not to copies, so they may be used only while it
// lives.
std::vector<const Bindings*> bindingsOf(Component& c) {
    BindingsCollector collect;
    c.describe(collect);
    return collect.found;
}

// Goes depth first, the entity before its children. Nothing tests the active state, so
// switched-off parts of a level are visited too.
void forEachEntity(Entity& e, const std::function<void(Entity&)>& f) {
    f(e);
    for (Entity* c : e.children()) forEachEntity(*c, f);
}

class Checker {
  public:
    // The stream is kept by reference and must outlive the checker.
    Checker(fs::path dir, std::ostream& out) : dir_(std::move(dir)), out_(out) {}

    int run() {
        std::map<int, std::string> scenes;
        if (!readTables(scenes)) return 1;
        checkTemplates();
        checkEveryTypeIsUsed(scenes);

        Engine engine;
        std::string error;
        if (!loadContent(engine, dir_, kSceneCount, error)) {
            fault("", "", error);
            return finish();
        }
        ServiceOptions services;
        if (!readContentSettings(dir_, services, error)) fault("", "", error);
        installHeadlessServices(engine, services);
        // The screens are laid out in each language the player may read.
        // A folder without tables (a test fixture) is shown as the game holds its texts: in Chinese only.
        std::error_code ec;
        if (std::string why; fs::is_directory(dir_ / "texts", ec) && !texts().load(dir_, why))
            fault("", "", why);
            // Texts are measured in the font the window draws them with.
#ifdef CINDER_HAS_DESKTOP
        if (std::string why; !(font_ = openWindowFont(why)))
            out_ << fmt::format("texts are not measured: {}\n", why);
#else
        out_ << "texts are not measured: this build has no desktop font\n";
#endif
        // In build order, as a player meets them: the wallet the splash or the menu leaves behind holds the
        // reward table the gameplay scenes are checked against.
        for (const auto& [index, file] : scenes) {
            file_ = scenes[index];
            if (!engine.loadSceneNow(index)) {
                // The loader's own reason, with its place in the file.
                std::string why = "the scene does not load";
                auto source = jsonScene(dir_ / file, loadedContent(engine));
                if (std::string reason; !source->prepare(reason)) why = reason;
                fault("", "", why);
                continue;
            }
            // The screens as the scene holds them (a first frame may already have moved on to another scene),
            // in each language; a fault of the English screens says so.
            for (Language l : kLanguages) {
                if (l != Language::Chinese && !texts().loaded()) break;
                texts().use(l);
                const std::string in = l == Language::Chinese ? "" : " (in English)";
                checkLayout(
                    engine, font_.get(), [&](const std::string& name) { return pictureSize(name); },
                    [&](const std::string& path, const std::string& what) {
                        // A fault the Chinese screens already have is said once.
                        if (reported_.insert(path + ": " + what).second) fault(file_, path, what + in);
                    });
            }
            texts().use(Language::Chinese);
            checkTexts(engine);
            engine.frame(1.0 / 60.0);
            checkScene(engine, index);
        }
#ifdef CINDER_HAS_DESKTOP
        // The window's own options screen, every page of it, over the last scene, in each language (its texts
        // are chosen as it is built).
        file_ = "options screen (the window's)";
        for (Language l : kLanguages) {
            if (l != Language::Chinese && !texts().loaded()) break;
            texts().use(l);
            const std::string in = l == Language::Chinese ? "" : " (in English)";
            Entity& options = desktop::OptionsScreen::buildForCheck(engine);
            checkLayout(
                {options.get<Canvas>()}, font_.get(),
                [&](const std::string& name) { return pictureSize(name); },
                [&](const std::string& path, const std::string& what) {
                    if (reported_.insert(path + ": " + what).second) fault(file_, path, what + in);
                });
            engine.destroy(&options);
        }
        texts().use(Language::Chinese);
#endif
        engine.shutdown();
        return finish();
    }

  private:
    // Prints the closing line and turns the count into the exit status: 0 faults give 0, and 1 or
    // 50 give 1.
    int finish() {
        if (faults_ == 0) {
            out_ << fmt::format("{}: content check passed\n", dir_.string());
            return 0;
        }
        out_ << fmt::format("{}: {} fault(s)\n", dir_.string(), faults_);
        return 1;
    }

    // Empty parts drop out together with their colons. File "a.json" and path "Level1/Gate" give
    // "a.json: Level1/Gate: what"; with both empty only the text is printed, as for loader errors
    // that carry their own place.
    void fault(const std::string& file, const std::string& path, const std::string& what) {
        ++faults_;
        std::string where = file;
        if (!path.empty()) where += (where.empty() ? "" : ": ") + path;
        out_ << (where.empty() ? what : where + ": " + what) << '\n';
    }

    // A picture's pixel size from its PNG header (the first chunk, IHDR, holds width and height).
    std::optional<glm::vec2> pictureSize(const std::string& name) {
        auto it = pictureSizes_.find(name);
        if (it != pictureSizes_.end()) return it->second;
        std::optional<glm::vec2>& size = pictureSizes_[name];
        std::ifstream in(dir_ / "pictures" / (name + ".png"), std::ios::binary);
        unsigned char head[24] = {};
        if (in.read(reinterpret_cast<char*>(head), sizeof head) && std::equal(head + 12, head + 16, "IHDR")) {
            auto be = [&](int at) {
                return float((uint32_t(head[at]) << 24) | (uint32_t(head[at + 1]) << 16) |
                             (uint32_t(head[at + 2]) << 8) | uint32_t(head[at + 3]));
            };
            size = glm::vec2(be(16), be(20));
        }
        return size;
    }

    bool readTables(std::map<int, std::string>& scenes) {
        // Through the game's own reader: a bad table is a fault with its place, never an exception.
        Json table;
        std::string error;
        if (!readJsonFile(dir_ / "scenes.json", "scenes.json", table, error) || !table.is_object()) {
            fault("", "",
                  error.empty() ? "scenes.json: expected an object of scene files by build index" : error);
            return finish(), false;
        }
        for (const auto& [key, value] : table.items()) {
            int index = 0;
            const auto [end, ec] = std::from_chars(key.data(), key.data() + key.size(), index);
            // A key that is no index is the content load's fault to name; it is not played here.
            if (ec != std::errc() || end != key.data() + key.size() || index < 0 || index >= kSceneCount)
                continue;
            if (value.is_string()) scenes[index] = value.get<std::string>();
        }
        Json assets;
        if (!readJsonFile(dir_ / "assets.json", "assets.json", assets, error) || !assets.is_object()) {
            fault("", "", error.empty() ? "assets.json: expected an object of asset lists by kind" : error);
            return finish(), false;
        }
        // Named clips and pictures must be there; movies are optional (a missing one ends at once).
        const std::pair<const char*, std::vector<std::string>> kinds[] = {
            {"clip", {"sounds/{}.wav", "sounds/{}.ogg"}}, {"picture", {"pictures/{}.png"}}};
        for (const auto& [kind, patterns] : kinds) {
            auto list = assets.find(kind);
            if (list == assets.end() || !list->is_array()) continue;
            for (const Json& entry : *list) {
                if (!entry.is_string()) continue;
                const std::string& name = entry.get_ref<const std::string&>();
                bool found = false;
                std::error_code ec;
                // A name no file could have (too long, a NUL) is simply not found; the error code keeps
                // the file system's refusal from escaping.
                for (const std::string& p : patterns)
                    found = found || fs::exists(dir_ / fmt::format(fmt::runtime(p), name), ec);
                if (!found) {
                    fault("assets.json", "",
                          fmt::format("{} {} has no file ({})", kind, jsonExcerpt(entry),
                                      name.size() > 60 ? fmt::format(fmt::runtime(patterns[0]), "...")
                                                       : fmt::format(fmt::runtime(patterns[0]), name)));
                }
            }
        }
        return true;
    }

    // Works on a catalog of its own, before any engine exists, and loads each template just to
    // learn whether it can be read.
    void checkTemplates() {
        std::string error;
        auto catalog = ContentCatalog::open(dir_, error);
        if (!catalog) return;  // reported by the content load
        const fs::path root = dir_ / "templates";
        std::error_code ec;
        // A content folder without templates passes. The error code keeps a failed lookup from
        // throwing.
        if (!fs::is_directory(root, ec)) return;
        // Collected and sorted first because a directory is listed in no fixed order; this way the
        // faults come out in the same order on each run.
        std::vector<fs::path> files;
        for (const auto& f : fs::recursive_directory_iterator(root, ec))
            if (f.is_regular_file() && f.path().extension() == ".json") files.push_back(f.path());
        std::sort(files.begin(), files.end());
        for (const fs::path& f : files) {
            // A template's name is its path from the content folder with forward slashes and no
            // extension: templates/npc/guard.json becomes "templates/npc/guard".
            std::string name = fs::relative(f, dir_).replace_extension().generic_string();
            if (!loadTemplate(*catalog, name, error)) fault("", "", error);
        }
    }

    // Every component type of the game is used by a scene of the build or a template: a type that none
    // uses is behaviour the player never gets.
    void checkEveryTypeIsUsed(const std::map<int, std::string>& scenes) {
        std::set<std::string, std::less<>> used;
        const auto& registry = ComponentRegistry::instance();
        std::function<void(const nlohmann::json&)> collect = [&](const nlohmann::json& j) {
            if (j.is_array()) {
                for (const auto& e : j) collect(e);
                return;
            }
            if (!j.is_object()) return;
            for (const char* list : {"components", "overrides"}) {
                auto it = j.find(list);
                if (it == j.end() || !it->is_array()) continue;
                for (const auto& c : *it)
                    if (c.is_object() && c.contains("type") && c["type"].is_string())
                        used.emplace(registry.dataName(c["type"].get<std::string>()));
            }
            for (const auto& [key, value] : j.items())
                if (value.is_structured()) collect(value);
        };
        std::vector<fs::path> files;
        for (const auto& [index, file] : scenes) files.push_back(dir_ / file);
        std::error_code ec;
        if (fs::is_directory(dir_ / "templates", ec))
            for (const auto& f : fs::recursive_directory_iterator(dir_ / "templates", ec))
                if (f.is_regular_file() && f.path().extension() == ".json") files.push_back(f.path());
        for (const fs::path& f : files) {
            std::ifstream in(f);
            const nlohmann::json j = nlohmann::json::parse(in, nullptr, false);
            if (!j.is_discarded()) collect(j);  // an unreadable file is reported where it is loaded
        }
        for (const std::string& type : registry.gameTypeNames()) {
            if (used.count(type) || kUnusedTypesAllowed.count(type)) continue;
            fault("", "", fmt::format("component type {} is used by no scene or template", type));
        }
    }

    void checkScene(Engine& engine, int index) {
        // The newest wallet is the one in force; each is checked in the scene that brought it.
        if (auto* wallet = MyStoreHandler::myStoreInstance.get();
            wallet && !(wallet->entity().handleId() == lastWallet_)) {
            lastWallet_ = wallet->entity().handleId();
            if (int(wallet->costOfProduct.size()) < kPriceEntries) {
                fault(file_, wallet->entity().path(),
                      fmt::format("the price table has {} entries; products 0 to 10 need 11",
                                  wallet->costOfProduct.size()));
            }
            rewards_ = wallet->totalRewardsPerLevel;
            walletSeen_ = true;
            menuFile_ = file_;
        } else if (index == 1 && !wallet) {
            fault(file_, "", "no wallet (MyStoreHandler) by the time the menu is loaded");
        }
        for (PlayerWeapons* pw : all<PlayerWeapons>(engine)) {
            if (pw->weaponOrder.size() < kWeaponSlots) {
                fault(file_, pw->entity().path(),
                      fmt::format(
                          "weaponOrder has {} entries; at least {} are needed (slots 9 and 10 are weapon "
                          "ids 6 and 7, slot 8 the grenades)",
                          pw->weaponOrder.size(), kWeaponSlots));
            }
        }
        for (Gameplay_Script_Handler* g : all<Gameplay_Script_Handler>(engine)) checkGameplay(*g);
        for (Survival_Script_Handler* s : all<Survival_Script_Handler>(engine)) checkSurvival(*s);
        for (NavMesh* m : all<NavMesh>(engine)) checkMeshCoversSet(*m);
    }

    // Every text of the game's own words that a screen can show has its entry in each language's table.
    void checkTexts(Engine& engine) {
        if (!texts().loaded()) return;
        auto known = [&](const std::string& where, const std::string& text) {
            if (!hasChineseText(text)) return;
            std::string missing;
            for (Language l : kLanguages) {
                if (!texts().knows(l, text))
                    missing +=
                        fmt::format("{}texts/{}.json", missing.empty() ? "" : " and ", languageCode(l));
            }
            if (!missing.empty() && reported_.insert(where + ": no text " + text).second)
                fault(file_, where, fmt::format("the text \"{}\" has no entry in {}", text, missing));
        };
        for (Text* t : all<Text>(engine)) known(t->entity().path(), t->text);
        for (AudioSource* a : all<AudioSource>(engine)) known(a->entity().path(), a->caption);
        for (Gameplay_Script_Handler* g : all<Gameplay_Script_Handler>(engine)) {
            for (const auto* list : {&g->objectiveText, &g->secObjective})
                for (const std::string& text : *list) known(g->entity().path(), text);
        }
    }

    // Gathers over all roots into one list, so it relies on getAllInChildren adding to the list
    // and not replacing it. The pointers are used before the next scene loads.
    template <class T>
    std::vector<T*> all(Engine& engine) {
        std::vector<T*> out;
        for (Entity* root : engine.roots()) root->getAllInChildren(out, true);
        return out;
    }

    void checkGameplay(Gameplay_Script_Handler& g) {
        if (g.isInSurvivalMode) return;
        const bool missions = g.isInStoryMode;
        const std::string path = g.entity().path();
        if (g.totalLevels.size() < 2) fault(file_, path, "totalLevels lists no level");
        for (size_t n = 1; n < g.totalLevels.size(); ++n) {
            Entity* level = g.totalLevels[n].get();
            const std::string what = fmt::format("{} {}", missions ? "mission" : "level", n);
            if (!level) {
                fault(file_, path, fmt::format("totalLevels[{}]: no entity for {}", n, what));
                continue;
            }
            if (n > g.objectiveText.size() || g.objectiveText[n - 1].empty())
                fault(file_, path, fmt::format("objectiveText[{}]: no objective text for {}", n - 1, what));
            if (walletSeen_ && n > rewards_.size())
                fault(menuFile_, "", fmt::format("the wallet's reward table has no entry for {}", what));
            auto* h = level->get<Level_EventHandler>();
            if (!h) {
                fault(file_, level->path(), fmt::format("{} has no Level_EventHandler", what));
                continue;
            }
            checkLevel(*h, int(n), missions, what);
            checkLevelOnMesh(g, *h);
        }
    }

    void checkSurvival(Survival_Script_Handler& s) {
        const std::string path = s.entity().path();
        size_t starts = 0;
        for (const EntityRef& r : s.randomPlayerSpawningArea) starts += r.get() != nullptr;
        if (starts < kSurvivalStarts) {
            fault(file_, path,
                  fmt::format("{} start point(s); the city arena needs points from index 5 on, so at "
                              "least {}",
                              starts, kSurvivalStarts));
        }
        const std::pair<const char*, Entity*> arenas[] = {
            {"enemies_InHut_Parent", s.enemies_InHut_Parent.get()},
            {"enemies_InCity_Parent", s.enemies_InCity_Parent.get()}};
        for (const auto& [field, parent] : arenas) {
            if (!parent) {
                fault(file_, path, fmt::format("{} is empty", field));
            } else if (parent->childCount() < kSurvivalWaves) {
                fault(file_, parent->path(),
                      fmt::format("{} wave group(s); at least {} are wanted", parent->childCount(),
                                  kSurvivalWaves));
            }
        }
        if (!s.winterIsComing.get() || !s.destoryedCity.get())
            fault(file_, path, "an arena's scenery is empty");
        if (!s.timerScript.get())
            fault(file_, path, "timerScript is empty: no warm-up would ever start a wave");
        // Nobody may begin inside scenery: no shot reaches a soldier in a crate, so his wave never ends.
        // Only the arena the start point picks is shown, so both are shown for the test.
        std::vector<std::pair<Entity*, bool>> sets;
        for (Entity* set : {s.winterIsComing.get(), s.destoryedCity.get()}) {
            if (!set) continue;
            sets.emplace_back(set, set->activeSelf());
            set->setActive(true);
        }
        // And each such place lies on its arena's navigation mesh.
        auto onMesh = [&](Entity& who, const char* what) {
            NavMesh* mesh = NavMesh::containing(who.position());
            if (!mesh || !mesh->onMesh(who.position(), 0.5f))
                fault(file_, who.path(), fmt::format("{} lies off the navigation mesh", what));
        };
        for (const EntityRef& r : s.randomPlayerSpawningArea) {
            if (Entity* start = r.get()) {
                checkClearOfScenery(*start);
                onMesh(*start, "the player's start");
            }
        }
        for (const auto& [field, parent] : arenas) {
            if (!parent) continue;
            std::vector<AI*> soldiers;
            parent->getAllInChildren(soldiers, true);
            for (AI* ai : soldiers) {
                checkClearOfScenery(ai->entity());
                onMesh(ai->entity(), "a wave's spawn");
            }
        }
        for (const auto& [set, was] : sets) set->setActive(was);
    }

    // NPCs keep out of scenery only where a mesh lies under them: a prop standing off its set's mesh is
    // walked through. The set is the mesh's entity, or its parent when the mesh rides on a childless
    // holder of its own. A prop counts by its middle, so the set's walls on the mesh's edge pass.
    void checkMeshCoversSet(NavMesh& m) {
        Entity& holder = m.entity();
        Entity* set = holder.childCount() == 0 && holder.parent() ? holder.parent() : &holder;
        const glm::vec3 c = holder.position();
        std::vector<Collider*> colliders;
        set->getAllInChildren(colliders, true);
        for (Collider* col : colliders) {
            if (col->isTrigger || col->attachedRigidBody()) continue;
            const glm::vec3 p = col->entity().position();
            if (std::abs(p.x - c.x) <= m.size.x / 2 && std::abs(p.z - c.z) <= m.size.y / 2) continue;
            fault(file_, col->entity().path(), "outside the navigation mesh");
        }
    }

    // The level on its set's mesh, built as the level stands when it starts: where the player, the waves,
    // the routes, the allies and the cover places put a body lies on the mesh, and each objective is
    // reached from the player's start.
    void checkLevelOnMesh(Gameplay_Script_Handler& g, Level_EventHandler& h) {
        Entity& level = h.entity();
        Entity* start = h.playerSpawnPosition.get();
        if (!start) return;  // reported by checkLevel
        std::vector<std::pair<Entity*, bool>> sets;
        for (Entity* set : {g.winterIsComing.get(), g.destructiveCity.get()}) {
            if (!set) continue;
            sets.emplace_back(set, set->activeSelf());
            set->setActive(true);
        }
        NavMesh* mesh = NavMesh::containing(start->position());
        if (!mesh) {
            fault(file_, start->path(), "the player's start lies on no navigation mesh");
        } else {
            mesh->showAlso({EntityRef(&level)});
            mesh->Rebuild();
            checkOnMesh(*mesh, level, h, *start);
            mesh->showAlso({});
            mesh->Rebuild();
        }
        for (const auto& [set, was] : sets) set->setActive(was);
    }

    void checkOnMesh(NavMesh& mesh, Entity& level, Level_EventHandler& h, Entity& start) {
        constexpr float kStand = 0.5f;  // how far a place may lie from the mesh
        const glm::vec3 from = start.position();
        auto stands = [&](const Entity& e, const glm::vec3 p, const char* what) {
            if (!mesh.onMesh(p, kStand))
                fault(file_, e.path(), fmt::format("{} lies off the navigation mesh", what));
        };
        stands(start, from, "the player's start");
        if (!mesh.onMesh(from, kStand)) return;  // nothing is reached from there
        std::vector<Entity*> entities;
        forEachEntity(level, [&](Entity& e) { entities.push_back(&e); });
        for (Entity* e : entities) {
            if (e->name().rfind("Wave", 0) == 0 && e->parent() && e->parent()->name() == "Waves") {
                std::vector<AI*> soldiers;
                e->getAllInChildren(soldiers, true);
                for (AI* ai : soldiers) stands(ai->entity(), ai->entity().position(), "a wave's spawn");
            }
            if (auto* route = e->get<WaypointGroup>()) {
                for (const EntityRef& p : route->wayPoints) {
                    if (const Entity* point = p.get()) stands(*point, point->position(), "a waypoint");
                }
            }
            if (e->tag() == "Cover") {
                // The place an NPC hides at, behind it as seen from the player's start (AI::seekCover).
                glm::vec3 away = e->position() - from;
                away.y = 0;
                if (glm::length(away) < 1e-3f) continue;
                const glm::vec3 scale = e->lossyScale();
                const float reach = 0.5f * std::max(std::abs(scale.x), std::abs(scale.z)) + 0.7f;
                glm::vec3 place = e->position() + glm::normalize(away) * reach;
                place.y = from.y;
                if (!mesh.nearest(place, 0.8f))
                    fault(file_, e->path(), "its cover place lies off the navigation mesh");
            }
        }
        for (const EntityRef& r : h.alliesSpawningArea) {
            if (const Entity* spot = r.get()) stands(*spot, spot->position(), "an ally's start");
        }
        // Objectives: what is shot (soldiers and turrets, which stand in the mesh's hole of their own), where
        // the level ends (exits, planting sites, rescue volumes).
        auto reached = [&](const Entity& e, glm::vec3 p, float reach, const char* what) {
            const auto on = mesh.nearest(glm::vec3(p.x, from.y, p.z), reach);
            if (!on || !mesh.reachable(from, *on, kStand))
                fault(file_, e.path(), fmt::format("{} is not reached from the player's start", what));
        };
        for (const EntityRef& group : h.enemies) {
            Entity* g = group.get();
            if (!g) continue;
            std::vector<AI*> soldiers;
            g->getAllInChildren(soldiers, true);
            for (AI* ai : soldiers) {
                bool carried = false;  // a convoy's soldiers ride in on their vehicle
                for (const Entity* e = &ai->entity(); e; e = e->parent()) {
                    for (const auto& c : e->components()) carried = carried || c->typeName() == "PathMover";
                }
                if (!carried) reached(ai->entity(), ai->entity().position(), 2.0f, "a target");
            }
            std::vector<ExplosiveObject*> things;
            g->getAllInChildren(things, true);
            for (ExplosiveObject* x : things) reached(x->entity(), x->entity().position(), 3.0f, "a target");
        }
        for (Entity* e : entities) {
            for (const auto& c : e->components()) {
                if (!kCompletingTypes.count(c->typeName())) continue;
                float reach = 2.0f;
                if (const auto* box = e->get<BoxCollider>()) {
                    const glm::vec3 size = glm::vec3(box->size) * glm::abs(e->lossyScale());
                    reach = std::max(reach, 0.5f * std::max(size.x, size.z));
                }
                reached(*e, e->position(), reach,
                        c->typeName() == "PlantingTrigger" ? "the planting site"
                        : c->typeName() == "PlayCutScene"  ? "the rescue"
                                                           : "the exit");
                break;
            }
        }
    }

    // A body's width at knee and chest height: nothing of the scenery may reach into it.
    void checkClearOfScenery(Entity& who) {
        PhysicsWorld* world = physicsWorld();
        // Without a physics world nothing can be tested, so this check is left out.
        if (!world) return;
        // The two spheres reach from 0.3 to 1.1 m and from 0.9 to 1.7 m above the feet: they
        // overlap, so there is no gap, and they stay clear of a flat floor.
        for (float height : {0.7f, 1.3f}) {
            for (Collider* hit : world->overlapSphere(who.position() + glm::vec3(0, height, 0), 0.4f)) {
                // Moving bodies and the entity's own colliders are no scenery; without this a
                // soldier would be found standing inside himself.
                if (hit->attachedRigidBody() || hit->entity().isDescendantOf(who) || &hit->entity() == &who)
                    continue;
                fault(file_, who.path(), fmt::format("stands inside {}", hit->entity().path()));
                // One fault per entity is enough, even if both heights or several props are hit.
                return;
            }
        }
    }

    void checkLevel(Level_EventHandler& h, int n, bool missions, const std::string& what) {
        Entity& level = h.entity();
        const std::string path = level.path();
        if (!h.fpsPlayer.get()) fault(file_, path, "fpsPlayer is empty");
        if (!h.playerSpawnPosition.get()) fault(file_, path, "playerSpawnPosition is empty");
        if (!h.alliesWayPoints.empty()) {
            // Every ally gets the route at index (number of spawn points): the list must reach that far.
            const size_t want = h.alliesSpawningArea.size();
            WaypointGroup* route = want < h.wayPoints.size() ? h.wayPoints[want].get() : nullptr;
            if (!route) {
                fault(file_, path,
                      fmt::format("alliesWayPoints is set, so wayPoints needs an entry at index {} "
                                  "(one more than the {} ally spawn points); it has {}",
                                  want, want, h.wayPoints.size()));
            } else if (route->points().size() < 2) {
                fault(file_, path,
                      fmt::format("the allies' route {} has {} waypoint(s); at least 2 are needed",
                                  route->entity().path(), route->points().size()));
            }
        }
        if (h.allies.size() < h.alliesSpawningArea.size())
            fault(file_, path, "fewer ally templates than ally spawn points");

        // Count what the level's targets are made of.
        int counted = 0;
        int captains = 0;
        int faction1 = 0;
        bool completingBinding = false;
        bool completingObject = false;
        forEachEntity(level, [&](Entity& e) {
            for (const auto& c : e.components()) {
                if (kCompletingTypes.count(c->typeName())) completingObject = true;
                for (const Bindings* b : bindingsOf(*c)) {
                    for (const Binding& call : b->list) {
                        if (!kCompletingOps.count(call.operation)) continue;
                        const bool* yes = call.argument ? call.argument->as<bool>() : nullptr;
                        if (call.operation != "levelComplete_FailStatus" || (yes && *yes))
                            completingBinding = true;
                    }
                }
            }
            if (auto* ai = e.get<AI>()) {
                if (ai->factionNum == 1) ++faction1;
                if (contains(e.name(), "Captain")) ++captains;
                if (ai->factionNum != 1) {
                    auto* cd = e.get<CharacterDamage>();
                    bool bound = false;
                    if (cd) {
                        for (const Binding& call : cd->onDie.list)
                            bound = bound || (call.operation == "EnemiesKilled" && call.target.get() == &h);
                    }
                    if (missions || bound) ++counted;
                }
            }
            if (auto* x = e.get<ExplosiveObject>(); x && x->isAntiAirTerrot) ++counted;
        });
        faction1 += int(h.alliesSpawningArea.size());

        if (!missions && oneOf(n, LevelRules::kFaction1Fails) && faction1 == 0)
            fault(file_, path, fmt::format("{} fails when a faction-1 character dies, but has none", what));
        if (!missions && oneOf(n, LevelRules::kCaptainWins) && captains == 0)
            fault(file_, path,
                  fmt::format("{} completes on a captain's death, but no NPC is named \"Captain\"", what));
        if (!missions && oneOf(n, LevelRules::kGeneralRoute) &&
            (!h.generalNPC.get() || !h.generalWaypoint.get()))
            fault(file_, path,
                  fmt::format("{} sends its general on a new route: generalNPC and generalWaypoint "
                              "must be set",
                              what));

        std::vector<std::string> ways;
        const bool powEnding = (!missions && oneOf(n, LevelRules::kPowEnding));
        const bool countEnds = !h.waveSystem && !powEnding && !(missions && n == 24) &&
                               !(missions && n == 3) && !h.hasEndDestruction;
        if (countEnds && h.totalEnemies > 0) {
            if (counted < h.totalEnemies) {
                fault(file_, path,
                      fmt::format("totalEnemies is {}, but only {} target(s) are counted when they "
                                  "fall",
                                  h.totalEnemies, counted));
            } else {
                ways.push_back("targets");
            }
        }
        if (h.totalEnemies != h.RemainingNoEnemies)
            fault(file_, path,
                  "totalEnemies and RemainingNoEnemies differ: the kill counter would not start at 0");
        if (powEnding && !h.pow.get())
            fault(file_, path, fmt::format("{} shows a prisoner (pow) when cleared, but pow is empty", what));
        if (missions && n == 3 && !h.cutScene.get())
            fault(file_, path, "mission 3 plays its cutScene when cleared, but cutScene is empty");
        if (h.hasEndDestruction && !h.finalDestination.get())
            fault(file_, path, "hasEndDestruction is set, but finalDestination is empty");
        if (h.containsCutScene && !h.cutScene.get())
            fault(file_, path, "containsCutScene is set, but cutScene is empty");
        if (!missions && oneOf(n, LevelRules::kCaptainWins) && captains > 0) ways.push_back("captain");
        if (h.waveSystem) {
            Entity* child2 = level.child(2);
            auto* waves = child2 ? child2->get<NPC_WaveManager>() : nullptr;
            if (!waves) {
                fault(file_, path, "waveSystem is set, but child 2 carries no NPC_WaveManager");
            } else if (!waves->firstWave.get() || !waves->secondWave.get() || !waves->thirdWave.get()) {
                fault(file_, child2->path(), "the wave spawner needs all three wave groups");
            } else if (missions) {
                fault(file_, path,
                      "waveSystem in missions mode: wave deaths are not counted there, so it never ends");
            } else if (!oneOf(n, LevelRules::kWaveDeaths)) {
                fault(file_, path,
                      fmt::format("{} uses waves, but only levels 5, 6, 10, 16, 20 and 21 count wave deaths",
                                  what));
            } else if (!waves->startedSpawning || !waves->spawned_firstWave) {
                // Its first step would take the unstarted spawner for a finished one and complete the level.
                fault(file_, child2->path(),
                      "the wave spawner must start with spawned_firstWave and "
                      "startedSpawning set, or the level completes at once");
            } else {
                const std::pair<Entity*, int> groups[] = {
                    {waves->firstWave.get(), waves->firstWaveNumberToBeSpawned},
                    {waves->secondWave.get(), waves->secondWaveNumberToBeSpawned},
                    {waves->thirdWave.get(), waves->thirdWaveNumberToBeSpawned}};
                bool ok = true;
                for (const auto& [group, count] : groups) {
                    int enemies = 0;
                    forEachEntity(*group, [&](Entity& e) {
                        if (auto* ai = e.get<AI>(); ai && !contains(e.name(), "Allies")) ++enemies;
                    });
                    if (enemies != count || count <= 0) {
                        ok = false;
                        fault(file_, group->path(),
                              fmt::format("the wave waits for {} death(s), but its group has "
                                          "{} enemy(ies)",
                                          count, enemies));
                    }
                }
                if (ok) ways.push_back("waves");
            }
        }
        if (completingBinding) ways.push_back("a completing event");
        if (completingObject) ways.push_back("a trigger or bomb");
        if (ways.empty()) fault(file_, path, fmt::format("{} has no way to be completed", what));
    }

    fs::path dir_;
    std::ostream& out_;
    std::unique_ptr<TextMeasure> font_;
    std::map<std::string, std::optional<glm::vec2>> pictureSizes_;
    std::set<std::string> reported_;  // layout faults of entities that survive scene loads, said once
    // The scene being checked, as the table names it.
    std::string file_;
    // The scene that brought the newest wallet.
    std::string menuFile_;
    std::vector<int> rewards_;
    // Tells a missing wallet from one whose reward table is empty.
    bool walletSeen_ = false;
    // A handle and not a pointer, so it can still be compared after the wallet is gone.
    HandleId lastWallet_;
    int faults_ = 0;
};

}  // namespace

int runContentCheck(const fs::path& contentDir, std::ostream& out) {
    // The checker reports every fault it finds; anything else that goes wrong in it is one more fault,
    // said plainly, never an abort.
    try {
        return Checker(contentDir, out).run();
    } catch (const std::exception& e) {
        out << fmt::format("{}: the check stopped: {}\n", contentDir.string(), e.what());
        return 1;
    }
}

}  // namespace cf
