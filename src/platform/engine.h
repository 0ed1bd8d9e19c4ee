#pragma once
// The engine runtime: entity and component tables, the lifecycle, the frame, time, scenes.
//
// One frame, in this order (timings of the game depend on it):
//   1. input systems                         5. timed sequences resume
//   2. first-frame steps (start)             6. animation systems (tweens, path mover)
//   3. physics steps, each: fixedUpdate of   7. lateUpdate
//      every behaviour, the physics world,   8. render systems
//      then trigger and contact events       9. end of frame: deferred destroys, end-of-frame systems
//   4. update                                   (the saved-store commit), then a requested scene load
#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/component.h"
#include "platform/entity.h"
#include "platform/handle.h"
#include "platform/log.h"
#include "platform/sequence.h"
#include "platform/slot_table.h"
#include "platform/time.h"

namespace cf {

// A service that takes part in the frame. Each hook is called at its place in the frame order above.
class System {
  public:
    virtual ~System() = default;
    virtual void onInput() {}
    virtual void onPhysicsStep(double /*dt*/) {}  // after every behaviour's fixedUpdate
    virtual void onAnimate() {}
    virtual void onRender() {}
    virtual void onEndOfFrame() {}
    virtual void onSceneUnloading() {}  // before the old scene's entities go
    virtual void onSceneLoaded(int /*buildIndex*/) {}
    virtual void onQuit() {}
    // After every live behaviour heard it (Engine::setApplicationPaused).
    virtual void onApplicationPause(bool /*paused*/) {}
};

// A scene or template as something that can be built. prepare() checks everything that can fail and
// reports it without creating anything; instantiate() then cannot fail.
class SceneSource {
  public:
    virtual ~SceneSource() = default;
    virtual std::string describeSource() const = 0;
    virtual bool prepare(std::string& error) = 0;
    // Creates the scene's root entities (unspawned); the engine spawns them in order.
    virtual void instantiate(Engine& engine, std::vector<Entity*>& roots) = 0;
};

// Scene built by code (tests, demos).
class CodeScene : public SceneSource {
  public:
    using Build = std::function<void(Engine&, std::vector<Entity*>&)>;
    CodeScene(std::string name, Build build) : name_(std::move(name)), build_(std::move(build)) {}
    std::string describeSource() const override { return name_; }
    bool prepare(std::string&) override { return true; }
    void instantiate(Engine& engine, std::vector<Entity*>& roots) override { build_(engine, roots); }

  private:
    std::string name_;
    Build build_;
};

// An entity tree that can be created many times ("created from a template").
class Template {
  public:
    virtual ~Template() = default;
    virtual const std::string& templateName() const = 0;
    // Creates the tree under parent (or as a root), unspawned.
    virtual Entity* build(Engine& engine, Entity* parent) const = 0;
};

class Engine {
  public:
    Engine();
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // ---- entities
    // Creates an entity that joins the lifecycle when spawn() is called on it or on its root.
    Entity& createEntity(std::string name, Entity* parent = nullptr);
    // Brings a created subtree to life: creation and enabled steps for what is active, in scene order.
    void spawn(Entity& root);
    // Creates a template's tree at a world position and rotation and spawns it.
    Entity* instantiate(const Template& tmpl, const glm::vec3& position, const glm::quat& rotation,
                        Entity* parent = nullptr);
    Entity* instantiate(const Template& tmpl, Entity* parent = nullptr);
    // Deferred to the end of the frame.
    void destroy(Entity* entity);
    void destroy(Component* component);
    // Roots of the loaded scene in order, then the surviving roots.
    std::vector<Entity*> roots() const;
    // "/Root/Child/Leaf"; "Name[k]" picks the k-th sibling of that name.
    Entity* find(std::string_view path) const;
    template <class T>
    T* findComponent() const;  // first in scene order (surviving entities last)
    std::vector<Entity*> findWithTag(std::string_view tag) const;
    size_t entityCount() const { return liveEntities_; }

    // ---- time
    const Time& time() const { return time_; }
    void setTimeScale(double scale);
    // Stands the level's clock still whatever the game's time scale (an ad card covering the game): from
    // the next frame on, scaled time and physics do not advance while held; timeScale keeps the game's
    // value, so letting go resumes exactly what the game had set. Real time runs on.
    void holdTime(bool held) { timeHeld_ = held; }
    bool timeHeld() const { return timeHeld_; }

    // ---- scenes
    // The scene table holds what the content gives it: how many scenes a game has is the game's fact.
    void setScene(int buildIndex, std::unique_ptr<SceneSource> source);
    int sceneCount() const { return int(scenes_.size()); }
    // Loads happen at the end of the frame; the last request of a frame wins.
    void loadScene(int buildIndex);
    void reloadScene() { loadScene(activeScene_); }
    int activeSceneIndex() const { return activeScene_; }
    uint64_t sceneLoadCount() const { return sceneLoads_; }
    // Loads now, between frames (program start, tests). False with a logged reason if it failed.
    bool loadSceneNow(int buildIndex);

    // ---- frame
    void frame(double realDelta);
    void requestQuit() { quitRequested_ = true; }
    bool quitRequested() const { return quitRequested_; }
    // Runs frames at a fixed real delta until `frames` have run (0: no limit) or quit is requested.
    uint64_t run(double realDelta, uint64_t frames);
    void shutdown();  // onQuit of every system; called once
    // The front end lost the player's attention (or got it back): every live behaviour hears
    // onApplicationPause in scene order, then every system (the saved store commits in full). Repeats of
    // the same state are ignored, so a window that reports both focus loss and minimising pauses once.
    void setApplicationPaused(bool paused);
    bool applicationPaused() const { return applicationPaused_; }
    // Called at the very start of every frame's input step, before any system: where a replay feeds what
    // a window delivered there when it was recorded. Empty: nothing.
    void setInputStepHook(std::function<void()> hook) { inputStepHook_ = std::move(hook); }

    // ---- systems
    template <class T, class... Args>
    T& addSystem(Args&&... args);
    // Takes a system that was made (and could fail) before it joined the engine.
    template <class T>
    T& adoptSystem(std::unique_ptr<T> system) {
        T& ref = *system;
        systems_.push_back(std::move(system));
        return ref;
    }
    template <class T>
    T* system() const;

    // ---- helpers the game uses everywhere
    Scheduler& scheduler() { return scheduler_; }
    void seedRandom(uint64_t seed) { rng_.seed(seed); }
    // The generator's next output, left where it is: a fingerprint of its state for replays.
    uint64_t randomFingerprint() const {
        std::mt19937_64 copy = rng_;
        return copy();
    }
    int randomRange(int minInclusive, int maxExclusive);  // max <= min gives min
    float randomValue();                                  // [0, 1]
    float randomRange(float minInclusive, float maxInclusive);
    float listenerVolume = 1.0f;  // the global audio-listener volume

    // Runs a behaviour step, reporting and swallowing what it throws.
    template <class F>
    void guarded(Behaviour& b, const char* step, F&& f);
    void reportStepError(Behaviour& b, const char* step, const char* what);

    // Internal, used by Entity and Behaviour.
    void onSetActive(Entity& e);
    void onSetEnabled(Behaviour& b);
    void registerComponent(Entity& e, Component& c);
    void reparented(Entity& e);
    // Contact events reach every awake behaviour of an active entity, enabled or not, so that a
    // disabled script can enable itself in response.
    void dispatchTriggerEnter(Entity& e, class Collider& other);
    void dispatchTriggerExit(Entity& e, class Collider& other);
    void dispatchCollisionEnter(Entity& e, const struct Collision& c);
    bool inFrame() const { return inFrame_; }

    // ---- where a frame's time goes
    // Wall seconds spent in each phase of frame() while timing is on (off by default). Reading the clock
    // at every phase of every frame would cost a few percent of a fast headless frame, so one frame in
    // kPhaseSample is timed and counted kPhaseSample times; scene loads are rare and timed every time.
    enum Phase {
        kPhaseInput,
        kPhaseStarts,
        kPhasePhysics,
        kPhaseUpdate,
        kPhaseSequences,
        kPhaseAnimate,
        kPhaseLate,
        kPhaseRender,
        kPhaseDestroys,
        kPhaseEndOfFrame,
        kPhaseSceneLoad,
        kPhaseCount
    };
    static constexpr int kPhaseSample = 8;
    static const char* phaseName(Phase p);
    void timePhases(bool on) { timingPhases_ = on; }
    const std::array<double, kPhaseCount>& phaseSeconds() const { return phaseSeconds_; }

  private:
    enum StepList { kUpdate = 0, kLate = 1, kFixed = 2 };
    // One list per behaviour type and step, in the order the types first joined.
    struct TypeList {
        const ComponentType* type = nullptr;
        std::vector<Behaviour*> items;
        size_t holes = 0;
    };
    struct StepLists {
        std::vector<std::unique_ptr<TypeList>> lists;  // stable addresses: a step may add a type
        std::unordered_map<const ComponentType*, uint16_t> index;
    };

    void propagate(Entity& e, bool parentActive);
    void activateComponents(Entity& e);
    void deactivateComponents(Entity& e);
    void becomeLive(Behaviour& b);
    void leaveLive(Behaviour& b);
    void join(Behaviour& b, StepList which);
    void leave(Behaviour& b, StepList which);
    void step(StepList which);
    void compactList(TypeList& list, StepList which);
    void runStarts();
    void runPhysics();
    void processDestroys();
    void destroyNow(Entity& e);
    void releaseTree(Entity& e);
    void releaseComponent(Entity& e, size_t index);
    void performSceneLoad(int buildIndex);

    Time time_;
    Scheduler scheduler_;
    SlotTable<Entity*> entitySlots_;  // what entity and component handles resolve against
    SlotTable<Component*> componentSlots_;
    // Root lists take and give up entries at either end cheaply: a scene unload frees its roots from the
    // front, one at a time, which a vector would make quadratic in their number.
    using RootList = std::deque<std::unique_ptr<Entity>>;
    RootList sceneRoots_;  // loaded scene, in order
    RootList keptRoots_;   // surviving scene loads, in order
    RootList looseRoots_;  // created, not yet spawned or placed
    std::array<StepLists, 3> lists_;
    std::vector<Ref<Behaviour>> startQueue_;
    std::vector<EntityRef> destroyQueue_;
    std::vector<Ref<Component>> componentDestroyQueue_;
    std::vector<std::unique_ptr<System>> systems_;
    std::function<void()> inputStepHook_;
    std::vector<std::unique_ptr<SceneSource>> scenes_;  // by build index
    std::mt19937_64 rng_{0x5eed};
    size_t liveEntities_ = 0;
    double physicsAccumulator_ = 0;
    uint64_t sceneLoads_ = 0;
    int activeScene_ = -1;
    int pendingScene_ = -1;
    bool quitRequested_ = false;
    bool applicationPaused_ = false;
    bool timeHeld_ = false;
    bool inFrame_ = false;
    bool timingPhases_ = false;
    std::array<double, kPhaseCount> phaseSeconds_{};
    bool shutDown_ = false;

    friend class Entity;
};

// The engine of this process (set while one exists).
Engine& engine();
Engine* currentEngine();
namespace detail {
extern const Time* g_time;  // read on every per-frame step; kept out of the engine() call
}
inline const Time& time() {
    return detail::g_time ? *detail::g_time : engine().time();
}

template <class T>
T* Engine::findComponent() const {
    for (Entity* root : roots()) {
        if (T* t = root->getInChildren<T>(true)) return t;
    }
    return nullptr;
}

template <class T, class... Args>
T& Engine::addSystem(Args&&... args) {
    auto s = std::make_unique<T>(std::forward<Args>(args)...);
    T& ref = *s;
    systems_.push_back(std::move(s));
    return ref;
}

template <class T>
T* Engine::system() const {
    for (const auto& s : systems_) {
        if (auto* t = dynamic_cast<T*>(s.get())) return t;
    }
    return nullptr;
}

template <class F>
void Engine::guarded(Behaviour& b, const char* stepName, F&& f) {
    try {
        f();
    } catch (const std::exception& e) {
        reportStepError(b, stepName, e.what());
    } catch (...) {
        reportStepError(b, stepName, "unknown exception");
    }
}

// Starts a sequence on a behaviour (the owner): it runs up to its first wait now.
inline SeqRef startSequence(Behaviour& owner, Seq seq) {
    return owner.entity().born() ? currentScheduler().start(owner, std::move(seq)) : SeqRef{};
}
inline void stopSequence(SeqRef ref) {
    currentScheduler().stop(ref);
}

}  // namespace cf
