/*
 * Keeps the entity tree of a running program and drives its behaviours frame by frame. Entities
 * are created dormant; spawn marks a subtree born and propagate switches it on, which wakes and
 * enables behaviours, while start and the per-frame steps wait for runStarts. frame runs systems,
 * starts, fixed steps, updates, sequences and late updates in a set order, then frees what destroy
 * queued and performs a requested scene load. Callbacks may change the tree in the middle of a
 * walk, so the walks hold refs and read the flags again after calls. A single engine exists at a
 * time, reached through a global pointer.
 */
#include "platform/engine.h"

#include <cxxabi.h>
#include <chrono>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <unordered_set>

#include "platform/input_tap.h"
#include "platform/trace.h"

namespace cf {

namespace {
Engine* g_engine = nullptr;
}  // namespace

namespace detail {
// Borrowed pointers into the running engine's members, set by its constructor and nulled by its
// destructor.
const Time* g_time = nullptr;
Scheduler* g_scheduler = nullptr;
}  // namespace detail

// Falls back to the mangled text when demangling fails. With success, "cf::Door" becomes "Door".
std::string demangle(const char* mangled) {
    int status = 0;
    char* out = abi::__cxa_demangle(mangled, nullptr, nullptr, &status);
    std::string name = status == 0 && out ? out : mangled;
    // __cxa_demangle allocates with malloc, so the buffer is freed here, after the copy into name;
    // freeing null on failure does nothing.
    std::free(out);
    // Scene data and messages use the bare class name.
    if (auto colon = name.rfind("::"); colon != std::string::npos) name = name.substr(colon + 2);
    return name;
}

// Numbers follow the order of calls, starting at 0, so they hold only within one run of the
// program.
uint32_t nextCastIndex() {
    static uint32_t next = 0;
    return next++;
}

Engine& engine() {
    if (!g_engine) {  // no engine: a programming error in a test or tool
        std::fputs("cinder: engine() was called with no engine running\n", stderr);
        std::abort();
    }
    return *g_engine;
}
// Null when no engine runs, for callers such as Behaviour::setEnabled that can do without one;
// engine() aborts instead.
Engine* currentEngine() {
    return g_engine;
}
Scheduler& detail::schedulerOrAbort() {
    return engine().scheduler();
}

// ---- construction ----------------------------------------------------------------------------------------

Engine::Engine() : scheduler_(time_) {
    if (g_engine) {
        logLine("error: a second engine was created while one exists");
        std::abort();
    }
    // Set only after the check above, so the first engine's globals are never overwritten.
    g_engine = this;
    detail::g_time = &time_;
    detail::g_scheduler = &scheduler_;
    detail::g_entitySlots = &entitySlots_;
    detail::g_componentSlots = &componentSlots_;
}

Engine::~Engine() {
    // Systems hear onQuit while the entities still exist.
    shutdown();
    // Tear down without lifecycle calls: the program is ending.
    scheduler_.clear();
    sceneRoots_.clear();
    keptRoots_.clear();
    looseRoots_.clear();
    systems_.clear();
    // The globals go last, so destructors run by the clears above can still reach the engine.
    g_engine = nullptr;
    detail::g_entitySlots = nullptr;
    detail::g_componentSlots = nullptr;
    detail::g_time = nullptr;
    detail::g_scheduler = nullptr;
}

void Engine::shutdown() {
    if (shutDown_) return;
    // Set before the loop, so a nested call from onQuit, or the destructor's call after an
    // explicit one, does nothing.
    shutDown_ = true;
    for (auto& s : systems_) s->onQuit();
}

void Engine::setApplicationPaused(bool paused) {
    if (paused == applicationPaused_) return;
    applicationPaused_ = paused;
    if (InputTap* tap = outsideInputTap()) tap->applicationPause(paused);
    // Handlers may change the tree (a pause dialog opens): collect first, then call whoever is still live.
    std::vector<Ref<Behaviour>> listeners;
    std::vector<const Entity*> stack;
    for (Entity* root : roots()) {
        stack.push_back(root);
        while (!stack.empty()) {
            const Entity* e = stack.back();
            stack.pop_back();
            for (const auto& c : e->components()) {
                if (auto* b = c->as<Behaviour>(); b && b->isActiveAndEnabled()) listeners.emplace_back(b);
            }
            const auto& kids = e->children();
            // Children are pushed in reverse, so they pop in order: listeners are called parent
            // first, then children from first to last.
            for (auto it = kids.rbegin(); it != kids.rend(); ++it) stack.push_back(*it);
        }
    }
    for (auto& ref : listeners) {
        Behaviour* b = ref.get();
        // An earlier handler may have destroyed or disabled this one since it was collected.
        if (!b || !b->isActiveAndEnabled()) continue;
        guarded(*b, "onApplicationPause", [&] { b->onApplicationPause(paused); });
    }
    for (auto& s : systems_) s->onApplicationPause(paused);
}

// The entity stays dormant until spawn. A parentless one waits in looseRoots_, where roots() and
// therefore find do not see it.
Entity& Engine::createEntity(std::string name, Entity* parent) {
    auto owned = std::unique_ptr<Entity>(new Entity(*this, std::move(name)));
    Entity& e = *owned;
    e.id_ = entitySlots_.add(&e);
    ++liveEntities_;
    if (parent) {
        // Children are owned through raw pointers: release gives the entity to the tree, and
        // destroyNow takes it back into a unique_ptr after detachChild.
        parent->attachChild(owned.release(), parent->children_.size());
    } else {
        looseRoots_.push_back(std::move(owned));
    }
    return e;
}

void Engine::registerComponent(Entity& e, Component& c) {
    c.id_ = componentSlots_.add(&c);
    c.entity_ = &e;
    // On an unborn or inactive entity nothing is called yet; activateComponents wakes the
    // component when the entity switches on.
    if (!e.born_ || !e.activeInHierarchy_) return;
    // Added at run time to a live entity: it wakes now, as if its entity had just been activated.
    if (auto* b = c.as<Behaviour>()) {
        // Set before the call, so enabling or activating from inside awake does not wake it a
        // second time.
        b->awoken_ = true;
        guarded(*b, "awake", [&] { b->awake(); });
        if (b->enabled_ && e.activeInHierarchy_ && !b->destroyed_) becomeLive(*b);
    }
}

// ---- activation ------------------------------------------------------------------------------------------

void Engine::spawn(Entity& root) {
    if (root.born_) return;
    // A loose root moves into the loaded scene.
    if (!root.parent_) {
        // From the back: the root spawned is nearly always the one created last.
        auto it =
            std::find_if(looseRoots_.rbegin(), looseRoots_.rend(), [&](auto& p) { return p.get() == &root; });
        if (it != looseRoots_.rend()) {
            (root.keepAcrossLoads_ ? keptRoots_ : sceneRoots_).push_back(std::move(*it));
            // Turns the reverse iterator into a forward one for the same element: for the last
            // entry, rbegin(), it yields end() - 1. The entry erased is the null left by the move.
            looseRoots_.erase(std::next(it).base());
        }
    }
    // The whole subtree is marked born before any callback, because propagate treats an unborn
    // entity as inactive and would leave it off.
    std::vector<Entity*> stack{&root};
    while (!stack.empty()) {
        Entity* e = stack.back();
        stack.pop_back();
        e->born_ = true;
        for (Entity* c : e->children_) stack.push_back(c);
    }
    // Under an inactive parent the subtree is born but stays off until the parent is activated.
    const bool parentActive = !root.parent_ || root.parent_->activeInHierarchy_;
    propagate(root, parentActive);
}

void Engine::onSetActive(Entity& e) {
    // An unborn entity only keeps its flag; spawn takes it into account later.
    if (!e.born_) return;
    propagate(e, !e.parent_ || e.parent_->activeInHierarchy_);
}

void Engine::reparented(Entity& e) {
    if (!e.born_) return;
    // Callbacks run only if the new parent's state changes this entity's own; otherwise propagate
    // returns at once.
    propagate(e, !e.parent_ || e.parent_->activeInHierarchy_);
}

// Walks the subtree, switching each entity whose state differs. Callbacks may change the tree again; each
// visit re-reads the current state, and a nested change completes before the walk goes on.
void Engine::propagate(Entity& e, bool parentActive) {
    const bool target = parentActive && e.activeSelf_ && e.born_ && !e.destroyPending_;
    // The children need no visit here: their state depends on this entity's, which has not
    // changed.
    if (e.activeInHierarchy_ == target) return;
    e.activeInHierarchy_ = target;
    // Taken before the callbacks, which may free the entity; afterwards e may be touched only if
    // this ref still holds.
    const EntityRef self = e.ref();
    if (target) {
        activateComponents(e);
    } else {
        deactivateComponents(e);
    }
    if (!self) return;
    // A snapshot, because callbacks may add, move or free children while the loop below runs.
    const std::vector<EntityRef> kids = [&] {
        std::vector<EntityRef> k;
        k.reserve(e.children_.size());
        for (Entity* c : e.children_) k.push_back(c->ref());
        return k;
    }();
    for (const EntityRef& k : kids) {
        Entity* c = k.get();
        // A child freed or moved to another parent no longer takes its state from e.
        if (!c || c->parent_ != &e) continue;
        // Passes the current state rather than target, so if a child's callback switched e again,
        // the remaining children follow the newer state.
        propagate(*c, e.activeInHierarchy_);
    }
}

// Each behaviour gets awake and then onEnable before the next one is woken. The loop goes by index
// and reads the size each time, because callbacks may add components.
void Engine::activateComponents(Entity& e) {
    for (size_t i = 0; i < e.components_.size(); ++i) {
        auto* b = e.components_[i]->as<Behaviour>();
        if (!b || b->destroyed_) continue;
        if (!e.activeInHierarchy_) return;  // a callback deactivated the entity again
        if (!b->awoken_) {
            b->awoken_ = true;
            guarded(*b, "awake", [&] { b->awake(); });
        }
        // The live_ test matters when awake, or a call nested in it, has already enabled this
        // behaviour.
        if (b->enabled_ && e.activeInHierarchy_ && !b->live_) becomeLive(*b);
    }
}

void Engine::deactivateComponents(Entity& e) {
    for (size_t i = 0; i < e.components_.size(); ++i) {
        auto* b = e.components_[i]->as<Behaviour>();
        if (!b) continue;
        if (b->live_) leaveLive(*b);
        // Done for disabled behaviours too, since disabling leaves sequences running, and after
        // onDisable, so sequences started there also end.
        scheduler_.stopAll(*b);
    }
}

// Expects enabled_ to hold the new value already. On an unborn or inactive entity the flag alone
// is enough, as activation reads it.
void Engine::onSetEnabled(Behaviour& b) {
    Entity& e = b.entity();
    if (!e.born_ || !e.activeInHierarchy_ || b.destroyed_) return;
    if (b.enabled_ && !b.live_) {
        // Happens when an earlier component's callback enables a later one that the activation
        // loop has not reached yet.
        if (!b.awoken_) {
            b.awoken_ = true;
            guarded(b, "awake", [&] { b.awake(); });
        }
        // awake may have disabled the behaviour or deactivated its entity, so both are tested
        // again.
        if (b.enabled_ && e.activeInHierarchy_) becomeLive(b);
    } else if (!b.enabled_ && b.live_) {
        leaveLive(b);  // its sequences go on: only deactivation ends them
    }
}

void Engine::becomeLive(Behaviour& b) {
    // Set before onEnable, so a setEnabled(false) inside it is seen as a real change and goes
    // through leaveLive.
    b.live_ = true;
    guarded(b, "onEnable", [&] { b.onEnable(); });
    if (!b.live_) return;  // disabled itself in onEnable
    if (!b.started_) {
        // Enabling, disabling and enabling again before the first start leaves one queue entry,
        // not two. The step lists are joined only after start, in runStarts.
        if (!b.startQueued_) {
            b.startQueued_ = true;
            startQueue_.push_back(Ref<Behaviour>(&b));
        }
        return;
    }
    // Already started, so it returns to its step lists directly; only the steps its type has are
    // joined.
    const StepMask& m = b.componentType().steps;
    if (m.update) join(b, kUpdate);
    if (m.lateUpdate) join(b, kLate);
    if (m.fixedUpdate) join(b, kFixed);
}

void Engine::leaveLive(Behaviour& b) {
    b.live_ = false;
    // The lists are left before onDisable is called, and leave does nothing for a list the
    // behaviour is not in.
    for (int l = 0; l < 3; ++l) leave(b, StepList(l));
    guarded(b, "onDisable", [&] { b.onDisable(); });
}

// Each step keeps one list per component type, in the order in which types first joined. The
// behaviour remembers its list and position, so leave needs no search.
void Engine::join(Behaviour& b, StepList which) {
    if (b.listPos_[which] >= 0) return;
    StepLists& step = lists_[which];
    const ComponentType* type = b.type_;
    // The index offered is the place a new list would take: with two lists present, a new type
    // gets 2. For a known type the stored index is kept.
    auto [it, added] = step.index.try_emplace(type, uint16_t(step.lists.size()));
    if (added) {
        // Held by pointer so that a TypeList stays put when lists grows; step holds a reference to
        // one while callbacks may add new types.
        step.lists.push_back(std::make_unique<TypeList>());
        step.lists.back()->type = type;
    }
    TypeList& list = *step.lists[it->second];
    b.listIdx_[which] = it->second;
    b.listPos_[which] = int32_t(list.items.size());
    list.items.push_back(&b);
}

void Engine::leave(Behaviour& b, StepList which) {
    const int32_t pos = b.listPos_[which];
    if (pos < 0) return;
    TypeList& list = *lists_[which].lists[b.listIdx_[which]];
    // The slot is emptied, not erased, so other positions stay valid while the list is being run.
    // If B leaves [A, B, C], it becomes [A, null, C] with one hole.
    list.items[size_t(pos)] = nullptr;
    ++list.holes;
    b.listPos_[which] = -1;
}

// Closes the holes in place and keeps the order: [A, null, C] becomes [A, C] and C's position
// changes from 2 to 1. Positions move, so this must not happen while the list is being run.
void Engine::compactList(TypeList& list, StepList which) {
    size_t out = 0;
    for (Behaviour* b : list.items) {
        if (!b) continue;
        b->listPos_[which] = int32_t(out);
        list.items[out++] = b;
    }
    list.items.resize(out);
    list.holes = 0;
}

void reportStepError(Behaviour& b, const char* stepName, const char* what) {
    engine().reportStepError(b, stepName, what);
}

// Only logs; the behaviour stays enabled and keeps its place in the step lists.
void Engine::reportStepError(Behaviour& b, const char* stepName, const char* what) {
    logf("error: {}: {}.{} threw: {}", b.entity().path(), b.typeName(), stepName, what);
}

// ---- destruction -----------------------------------------------------------------------------------------

void Engine::destroy(Entity* e) {
    if (!e || e->destroyPending_) return;
    // The entity stays as it is until processDestroys, but from here on propagate can only switch
    // it off. The flag also keeps a second call from queueing it again.
    e->destroyPending_ = true;
    destroyQueue_.push_back(e->ref());
}

void Engine::destroy(Component* c) {
    if (!c) return;
    if (auto* b = c->as<Behaviour>()) {
        // destroyed_ is set at release, not here, so a component can be queued twice;
        // processDestroys skips the entry whose ref has gone empty.
        if (b->destroyed_) return;
    }
    componentDestroyQueue_.push_back(Ref<Component>(c));
}

void Engine::processDestroys() {
    // onDestroy may destroy more; keep going until nothing is left.
    while (!destroyQueue_.empty() || !componentDestroyQueue_.empty()) {
        std::vector<Ref<Component>> comps;
        // Swapped out first, because onDestroy may push to the queue while this batch is being
        // walked. Components go before entities.
        comps.swap(componentDestroyQueue_);
        for (auto& r : comps) {
            Component* c = r.get();
            if (!c) continue;
            Entity& e = c->entity();
            auto it = std::find_if(e.components_.begin(), e.components_.end(),
                                   [&](auto& p) { return p.get() == c; });
            if (it != e.components_.end()) releaseComponent(e, size_t(it - e.components_.begin()));
        }
        std::vector<EntityRef> ents;
        ents.swap(destroyQueue_);
        for (auto& r : ents) {
            if (Entity* e = r.get()) destroyNow(*e);
        }
    }
}

void Engine::releaseComponent(Entity& e, size_t index) {
    Component* c = e.components_[index].get();
    if (auto* b = c->as<Behaviour>()) {
        // Set first, so no callback below can enable it again: onSetEnabled and activateComponents
        // both pass over destroyed behaviours.
        b->destroyed_ = true;
        if (b->live_) leaveLive(*b);
        scheduler_.stopAll(*b);
        // A behaviour that never woke gets no onDestroy.
        if (b->awoken_) guarded(*b, "onDestroy", [&] { b->onDestroy(); });
    }
    // Callbacks may have added components before this one; find it again.
    auto it = std::find_if(e.components_.begin(), e.components_.end(), [&](auto& p) { return p.get() == c; });
    // The slot is given up after the callbacks, so refs to the component still work inside
    // onDestroy.
    componentSlots_.remove(c->id_.index);
    // Moved out before the erase, so the component is deleted on return, when the list no longer
    // contains it.
    std::unique_ptr<Component> owned = std::move(*it);
    e.components_.erase(it);
}

void Engine::destroyNow(Entity& e) {
    e.destroyPending_ = true;
    // Disabled steps first (the whole subtree), then destroyed steps: no onDestroy sees a half-live tree.
    propagate(e, false);
    std::vector<Entity*> order;
    std::vector<Entity*> stack{&e};
    while (!stack.empty()) {
        Entity* x = stack.back();
        stack.pop_back();
        order.push_back(x);
        // Marks every descendant, so nothing called from here on can activate part of the subtree.
        x->destroyPending_ = true;
        for (auto it = x->children_.rbegin(); it != x->children_.rend(); ++it) stack.push_back(*it);
    }
    // An onDestroy may free other entities of the subtree, so the loop goes through refs, parents
    // before children.
    std::vector<EntityRef> refs;
    for (Entity* x : order) refs.push_back(x->ref());
    for (auto& r : refs) {
        Entity* x = r.get();
        if (!x) continue;
        for (size_t i = 0; i < x->components_.size(); ++i) {
            auto* b = x->components_[i]->as<Behaviour>();
            if (!b || b->destroyed_) continue;
            b->destroyed_ = true;
            // Needed besides the stop in deactivateComponents: propagate does not visit entities
            // that were already inactive, and callbacks may have started sequences since.
            scheduler_.stopAll(*b);
            if (b->awoken_) guarded(*b, "onDestroy", [&] { b->onDestroy(); });
        }
    }
    // An onDestroy may have led to this same entity being freed already.
    if (!e.ref()) return;
    // Detach and free.
    std::unique_ptr<Entity> owned;
    if (e.parent_) {
        e.parent_->detachChild(&e);
        owned.reset(&e);
    } else {
        // A root does not record which list holds it. One still held by performSceneLoad's fresh
        // list is in none of the three: its slots are released below and fresh frees the memory.
        for (auto* roots : {&sceneRoots_, &keptRoots_, &looseRoots_}) {
            auto it = std::find_if(roots->begin(), roots->end(), [&](auto& p) { return p.get() == &e; });
            if (it != roots->end()) {
                owned = std::move(*it);
                roots->erase(it);
                break;
            }
        }
    }
    // Runs before owned deletes the entity on return, so the slots are given up while the memory
    // is still valid.
    releaseTree(e);
}

// Frees the slots of a subtree; the caller owns (and then deletes) the root.
void Engine::releaseTree(Entity& e) {
    for (Entity* c : e.children_) releaseTree(*c);
    for (auto& c : e.components_) {
        if (auto* b = c->as<Behaviour>()) {
            b->destroyed_ = true;
            // Makes no callbacks; it only ensures that no step list keeps a pointer to a behaviour
            // about to be deleted.
            if (b->live_) {
                b->live_ = false;
                for (int l = 0; l < 3; ++l) leave(*b, StepList(l));
            }
            scheduler_.stopAll(*b);
        }
        componentSlots_.remove(c->id_.index);
    }
    entitySlots_.remove(e.id_.index);
    --liveEntities_;
}

// ---- queries ---------------------------------------------------------------------------------------------

std::vector<Entity*> Engine::roots() const {
    // Scene roots come before kept ones; loose roots are left out until they are spawned.
    std::vector<Entity*> out;
    out.reserve(sceneRoots_.size() + keptRoots_.size());
    for (auto& r : sceneRoots_) out.push_back(r.get());
    for (auto& r : keptRoots_) out.push_back(r.get());
    return out;
}

namespace {
// Splits "Name[k]" into the name and k (0 when absent).
std::pair<std::string_view, size_t> splitIndex(std::string_view part) {
    // "Door[12]" has its bracket at 4, so the two characters from 5 are read and k becomes 1 * 10
    // + 2 = 12. "Door[]" and "Door[a]" are taken whole as names, with index 0.
    if (part.size() >= 3 && part.back() == ']') {
        const auto open = part.rfind('[');
        if (open != std::string_view::npos && open + 1 < part.size() - 1) {
            size_t k = 0;
            bool digits = true;
            for (char ch : part.substr(open + 1, part.size() - open - 2)) {
                if (ch < '0' || ch > '9') {
                    digits = false;
                    break;
                }
                k = k * 10 + size_t(ch - '0');
            }
            if (digits) return {part.substr(0, open), k};
        }
    }
    return {part, 0};
}
}  // namespace

// In "/A/B[1]/C" the first segment picks the first root named A and the rest is left to
// Entity::find. The choice is final: if that root lacks the rest, other roots named A are not
// tried. Inactive entities are found too.
Entity* Engine::find(std::string_view path) const {
    while (!path.empty() && path.front() == '/') path.remove_prefix(1);
    if (path.empty()) return nullptr;
    const auto slash = path.find('/');
    const auto [name, k] = splitIndex(path.substr(0, slash));
    size_t seen = 0;
    for (Entity* r : roots()) {
        if (r->name() != name) continue;
        // Counts roots of the same name: for k = 1 the first match is passed over and the second
        // is used.
        if (seen++ != k) continue;
        return slash == std::string_view::npos ? r : r->find(path.substr(slash + 1));
    }
    return nullptr;
}

// Returns active entities only, in tree order, parents before their children.
std::vector<Entity*> Engine::findWithTag(std::string_view tag) const {
    std::vector<Entity*> out;
    std::vector<Entity*> stack;
    const std::vector<Entity*> rs = roots();
    for (auto r = rs.rbegin(); r != rs.rend(); ++r) stack.push_back(*r);
    while (!stack.empty()) {
        Entity* e = stack.back();
        stack.pop_back();
        if (e->activeInHierarchy() && e->tag() == tag) out.push_back(e);
        for (auto it = e->children_.rbegin(); it != e->children_.rend(); ++it) stack.push_back(*it);
    }
    return out;
}

// The path is relative to this entity, and an empty one returns the entity itself. That makes a
// trailing slash harmless: "A/" finds A.
Entity* Entity::find(std::string_view path) const {
    const Entity* at = this;
    while (!path.empty()) {
        const auto slash = path.find('/');
        const auto [name, k] = splitIndex(path.substr(0, slash));
        const Entity* next = nullptr;
        size_t seen = 0;
        for (Entity* c : at->children_) {
            // seen advances only when the name matches, so the index counts equally named
            // siblings, not all children.
            if (c->name() == name && seen++ == k) {
                next = c;
                break;
            }
        }
        if (!next) return nullptr;
        at = next;
        if (slash == std::string_view::npos) break;
        path.remove_prefix(slash + 1);
    }
    return const_cast<Entity*>(at);
}

// ---- templates -------------------------------------------------------------------------------------------

Entity* Engine::instantiate(const Template& tmpl, Entity* parent) {
    Entity* e = tmpl.build(*this, parent);
    // Spawned after the build is complete, so awake sees the whole subtree in place.
    if (e) spawn(*e);
    return e;
}

Entity* Engine::instantiate(const Template& tmpl, const glm::vec3& position, const glm::quat& rotation,
                            Entity* parent) {
    Entity* e = tmpl.build(*this, parent);
    if (!e) return nullptr;
    // The pose is set before spawn, so awake and onEnable already see it.
    e->setPosition(position);
    e->setRotation(rotation);
    spawn(*e);
    return e;
}

// ---- time, random ----------------------------------------------------------------------------------------

void Engine::setTimeScale(double scale) {
    // A negative scale counts as 0. The new scale takes effect when the next frame computes its
    // delta.
    time_.timeScale = scale < 0 ? 0 : scale;
}

int Engine::randomRange(int minInclusive, int maxExclusive) {
    // An empty or reversed range gives the minimum without drawing from the generator. The
    // distribution includes both ends, hence the - 1 below: (0, 3) gives 0, 1 or 2.
    if (maxExclusive <= minInclusive) return minInclusive;
    std::uniform_int_distribution<int> d(minInclusive, maxExclusive - 1);
    return d(rng_);
}

float Engine::randomValue() {
    // 24 bits of the generator map exactly onto [0, 1] with both ends reachable.
    return float(rng_() >> 40) / float((1u << 24) - 1);
}

// Reversed bounds work as well: from 5 to 2, a random value of 0.5 gives 3.5.
float Engine::randomRange(float minInclusive, float maxInclusive) {
    return minInclusive + (maxInclusive - minInclusive) * randomValue();
}

// ---- scenes ----------------------------------------------------------------------------------------------

void Engine::setScene(int buildIndex, std::unique_ptr<SceneSource> source) {
    if (buildIndex < 0) {
        logf("error: scene build index {} is negative", buildIndex);
        return;
    }
    // Growing the table leaves null entries in the gaps, which the load functions reject. A null
    // source clears an existing entry and does nothing past the end.
    if (size_t(buildIndex) >= scenes_.size()) {
        if (!source) return;
        scenes_.resize(size_t(buildIndex) + 1);
    }
    scenes_[size_t(buildIndex)] = std::move(source);
}

void Engine::loadScene(int buildIndex) {
    if (buildIndex < 0 || buildIndex >= sceneCount() || !scenes_[size_t(buildIndex)]) {
        logf("error: no scene with build index {}", buildIndex);
        return;
    }
    // Only recorded; frame performs the load at its end, and the last request made in a frame
    // wins.
    pendingScene_ = buildIndex;
}

bool Engine::loadSceneNow(int buildIndex) {
    if (buildIndex < 0 || buildIndex >= sceneCount() || !scenes_[size_t(buildIndex)]) {
        logf("error: no scene with build index {}", buildIndex);
        return false;
    }
    // performSceneLoad returns nothing, but it raises this count only once prepare has succeeded,
    // so a change means the scene was loaded.
    const uint64_t loadsBefore = sceneLoads_;
    performSceneLoad(buildIndex);
    return sceneLoads_ != loadsBefore;
}

void Engine::performSceneLoad(int buildIndex) {
    SceneSource& source = *scenes_[size_t(buildIndex)];
    std::string error;
    if (!source.prepare(error)) {
        // Nothing of the new scene exists and the old one stays.
        logf("error: scene {} ({}) not loaded: {}", buildIndex, source.describeSource(), error);
        return;
    }
    for (auto& s : systems_) s->onSceneUnloading();
    // Disabled steps for the whole old scene, then destroyed steps, then the memory.
    std::vector<EntityRef> old;
    // Kept roots are not collected and so survive the load; loose roots that were never spawned go
    // with the old scene.
    for (auto& r : sceneRoots_) old.push_back(r->ref());
    for (auto& r : looseRoots_) old.push_back(r->ref());
    // A pass of its own, so every old root is switched off before the first onDestroy runs.
    for (auto& r : old) {
        if (Entity* e = r.get()) {
            e->destroyPending_ = true;
            propagate(*e, false);
        }
    }
    for (auto& r : old) {
        if (Entity* e = r.get()) destroyNow(*e);
    }
    // Flushes what the callbacks queued, so the old scene is gone before the new one is built.
    processDestroys();
    startQueue_.erase(std::remove_if(startQueue_.begin(), startQueue_.end(), [](auto& r) { return !r; }),
                      startQueue_.end());

    // Updated before instantiate, so callbacks of the new scene see its index and a load time of
    // 0.
    activeScene_ = buildIndex;
    ++sceneLoads_;
    time_.timeSinceSceneLoad = 0;
    std::vector<Entity*> roots;
    source.instantiate(*this, roots);
    // The new roots leave the loose list in one pass (a search and erase per root is quadratic in their
    // number); each joins the scene just before it spawns, as a lone spawn would have it.
    RootList fresh;
    {
        // Roots keep the order they have in looseRoots_, not the order in the roots vector. Loose
        // entities not listed there stay loose.
        std::unordered_set<const Entity*> isFresh(roots.begin(), roots.end());
        RootList rest;
        for (auto& p : looseRoots_) (isFresh.count(p.get()) ? fresh : rest).push_back(std::move(p));
        looseRoots_ = std::move(rest);
    }
    for (auto& p : fresh) {
        Entity* r = p.get();
        if (!r->ref()) continue;  // destroyed by an earlier root's creation step: freed with `fresh`
        (r->keepAcrossLoads_ ? keptRoots_ : sceneRoots_).push_back(std::move(p));
        spawn(*r);
    }
    // Roots have been woken by now, but their start calls wait for the next runStarts.
    traceEmit("scene", std::to_string(buildIndex));
    for (auto& s : systems_) s->onSceneLoaded(buildIndex);
}

// ---- the frame -------------------------------------------------------------------------------------------

void Engine::runStarts() {
    // Behaviours enabled during these starts get theirs in this pass too.
    for (size_t i = 0; i < startQueue_.size(); ++i) {
        // Fetched by index on each round, because start may enable others and grow the queue.
        Behaviour* b = startQueue_[i].get();
        if (!b) continue;
        // Cleared even when the entry is skipped, so a behaviour disabled before its start can
        // queue again later.
        b->startQueued_ = false;
        if (b->started_ || !b->live_) continue;
        // Set before the call, so switching off and on inside start joins the step lists directly
        // instead of queueing a second start.
        b->started_ = true;
        guarded(*b, "start", [&] { b->start(); });
        if (!b->live_) continue;
        const StepMask& m = b->componentType().steps;
        if (m.update) join(*b, kUpdate);
        if (m.lateUpdate) join(*b, kLate);
        if (m.fixedUpdate) join(*b, kFixed);
    }
    startQueue_.clear();
}

void Engine::step(StepList which) {
    StepLists& step = lists_[which];
    // The count is read on each round, so a type that first joins during this step is run in the
    // same pass.
    for (size_t t = 0; t < step.lists.size(); ++t) {
        TypeList& list = *step.lists[t];
        list.type->run[which](list.items);
        // Compacted only once the run is over, since positions must not shift under it.
        if (list.holes) compactList(list, which);
    }
}

void Engine::runPhysics() {
    // Time left over carries to the next frame: with a 0.02 step, a delta of 0.05 runs two steps
    // and leaves 0.01. The 1e-9 keeps rounding error from delaying a step that is due.
    physicsAccumulator_ += time_.deltaTime;
    const double scaledDelta = time_.deltaTime;
    const double fixed = time_.fixedStep;
    // A frozen time scale never adds up to a step; a huge one is capped by the maximum delta already.
    while (physicsAccumulator_ + 1e-9 >= fixed) {
        physicsAccumulator_ -= fixed;
        time_.fixedTime += fixed;
        time_.inFixedStep = true;
        // Code in a fixed step reads the step length as its delta; the frame's own delta is put
        // back after each step.
        time_.deltaTime = fixed;
        ++time_.physicsSteps;
        step(kFixed);
        for (auto& s : systems_) s->onPhysicsStep(fixed);
        time_.inFixedStep = false;
        time_.deltaTime = scaledDelta;
    }
}

namespace {

// Adds the wall time since the last lap, times `weight`, to a phase's sum; does nothing without sums.
class PhaseClock {
  public:
    PhaseClock(std::array<double, Engine::kPhaseCount>* sums, double weight) : sums_(sums), weight_(weight) {
        // Without sums the clock is never read, so frames that are not sampled pay only for a null
        // test.
        if (sums_) last_ = std::chrono::steady_clock::now();
    }
    void lap(Engine::Phase p) {
        if (!sums_) return;
        const auto now = std::chrono::steady_clock::now();
        (*sums_)[size_t(p)] += weight_ * std::chrono::duration<double>(now - last_).count();
        // The same reading ends one phase and starts the next, so no time falls between them.
        last_ = now;
    }

  private:
    std::array<double, Engine::kPhaseCount>* sums_;
    double weight_;
    std::chrono::steady_clock::time_point last_;
};

}  // namespace

void Engine::frame(double realDelta) {
    inFrame_ = true;
    ++time_.frameCount;
    if (realDelta < 0) realDelta = 0;
    time_.realDelta = realDelta;
    time_.realTime += realDelta;
    // The cap applies before the scale: with maxDelta 0.1 and scale 2, a real delta of 0.5 gives
    // 0.2. While time is held the delta is 0, though realTime still advances.
    time_.deltaTime = timeHeld_ ? 0.0 : std::min(realDelta, time_.maxDelta) * time_.timeScale;
    time_.time += time_.deltaTime;
    time_.timeSinceSceneLoad += time_.deltaTime;
    // A running average that takes a fifth of each new delta: 0.02 followed by 0.03 gives 0.022.
    // The first frame has no past and uses its delta as it is.
    time_.smoothDelta =
        time_.frameCount == 1 ? time_.deltaTime : time_.smoothDelta * 0.8 + time_.deltaTime * 0.2;

    if (inputStepHook_) inputStepHook_();
    // One frame in kPhaseSample is timed and weighted by that same number, so the sums estimate
    // the total over all frames.
    const bool sampled = timingPhases_ && time_.frameCount % kPhaseSample == 0;
    PhaseClock clock(sampled ? &phaseSeconds_ : nullptr, kPhaseSample);
    for (auto& s : systems_) s->onInput();
    clock.lap(kPhaseInput);
    // Before the fixed and normal updates, so a behaviour has started before its first step.
    runStarts();
    clock.lap(kPhaseStarts);
    runPhysics();
    clock.lap(kPhasePhysics);
    step(kUpdate);
    clock.lap(kPhaseUpdate);
    scheduler_.resumeDue();
    clock.lap(kPhaseSequences);
    for (auto& s : systems_) s->onAnimate();
    clock.lap(kPhaseAnimate);
    step(kLate);
    clock.lap(kPhaseLate);
    for (auto& s : systems_) s->onRender();
    clock.lap(kPhaseRender);

    // After rendering, so entities destroyed during the frame stay in the tree until it has been
    // drawn.
    processDestroys();
    clock.lap(kPhaseDestroys);
    for (auto& s : systems_) s->onEndOfFrame();
    clock.lap(kPhaseEndOfFrame);
    inFrame_ = false;
    if (pendingScene_ >= 0) {
        const int index = pendingScene_;
        // Cleared before the load, so a loadScene call made by the new scene's callbacks is kept
        // for the next frame.
        pendingScene_ = -1;
        // Loads are rare, so each one is timed and counted with weight 1 instead of being sampled.
        PhaseClock load(timingPhases_ ? &phaseSeconds_ : nullptr, 1);
        performSceneLoad(index);
        load.lap(kPhaseSceneLoad);
    }
}

const char* Engine::phaseName(Phase p) {
    // The order must match Phase, whose values index this table.
    static constexpr const char* kNames[kPhaseCount] = {"input",     "starts",       "physics",     "update",
                                                        "sequences", "animate",      "late update", "render",
                                                        "destroys",  "end of frame", "scene load"};
    return p >= 0 && p < kPhaseCount ? kNames[p] : "?";
}

// Zero frames means run until quitting is requested. The request is tested between frames, so the
// current frame completes; the result is the number of frames run.
uint64_t Engine::run(double realDelta, uint64_t frames) {
    uint64_t n = 0;
    while (!quitRequested_ && (frames == 0 || n < frames)) {
        frame(realDelta);
        ++n;
    }
    return n;
}

// ---- events ----------------------------------------------------------------------------------------------

void Engine::dispatchTriggerEnter(Entity& e, Collider& other) {
    // Tested once, so if a callback deactivates the entity, its remaining behaviours still get the
    // event. Disabled behaviours get it too, as long as they have woken.
    if (!e.activeInHierarchy_) return;
    for (size_t i = 0; i < e.components_.size(); ++i) {
        auto* b = e.components_[i]->as<Behaviour>();
        if (b && b->awoken_ && !b->destroyed_)
            guarded(*b, "onTriggerEnter", [&] { b->onTriggerEnter(other); });
    }
}

void Engine::dispatchTriggerExit(Entity& e, Collider& other) {
    if (!e.activeInHierarchy_) return;
    for (size_t i = 0; i < e.components_.size(); ++i) {
        auto* b = e.components_[i]->as<Behaviour>();
        if (b && b->awoken_ && !b->destroyed_) guarded(*b, "onTriggerExit", [&] { b->onTriggerExit(other); });
    }
}

void Engine::dispatchCollisionEnter(Entity& e, const Collision& c) {
    // Follows the same rules as the trigger events.
    if (!e.activeInHierarchy_) return;
    for (size_t i = 0; i < e.components_.size(); ++i) {
        auto* b = e.components_[i]->as<Behaviour>();
        if (b && b->awoken_ && !b->destroyed_)
            guarded(*b, "onCollisionEnter", [&] { b->onCollisionEnter(c); });
    }
}

// ---- behaviour -------------------------------------------------------------------------------------------

void Behaviour::setEnabled(bool on) {
    // Setting the same value again makes no callbacks.
    if (enabled_ == on) return;
    enabled_ = on;
    // A component not yet on an entity (a loader's scratch instance) only keeps the flag.
    if (Engine* e = currentEngine(); e && attached()) e->onSetEnabled(*this);
}

// Leaves the behaviour enabled; disabling it, in turn, does not stop its sequences.
void Behaviour::stopAllSequences() {
    currentScheduler().stopAll(*this);
}

}  // namespace cf
