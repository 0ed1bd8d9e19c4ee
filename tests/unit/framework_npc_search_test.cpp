// How an NPC picks whom to fight: the nearest hostile it knows of or can see, found with as few sight rays
// as that choice needs; and a crowd that was enabled together spreads its later searches over frames.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "framework_fixture.h"

using namespace fwtest;

namespace {

// A searcher of faction 1 at the origin and hostiles around it (their own AI switched off, so only the
// searcher casts rays): "Covered" 5 m ahead behind a wall, "Near" at 6.7 m in the open, "Far" at 10 m in
// the open, "Beyond" out of sight range; and an ally nearer than all of them.
struct SearchWorld : World {
    AI* searcher = nullptr;
    AI* covered = nullptr;
    AI* nearOne = nullptr;
    AI* far = nullptr;
    AI* beyond = nullptr;
    cf::BoxCollider* wall = nullptr;

    void build() {
        buildController(Mode::Levels, 3);
        start();
        cf::Entity& w = engine.createEntity("Wall");
        w.setPosition({0, 1, 2.5f});
        wall = &w.add<cf::BoxCollider>();
        wall->size = {4, 4, 0.5f};
        engine.spawn(w);
        covered = &hostile("Covered", {0, 0, 5});
        nearOne = &hostile("Near", {6, 0, 3});
        far = &hostile("Far", {-10, 0, 0});
        beyond = &hostile("Beyond", {0, 0, -40});
        npc("Ally", 1, {1, 0, 1}).setEnabled(false);
        searcher = &npc("Searcher", 1, {0, 0, 0});
        searcher->runSpeed = 0;  // stays where the distances were measured
    }
    AI& hostile(const char* name, glm::vec3 at) {
        AI& ai = npc(name, 0, at);
        ai.setEnabled(false);
        return ai;
    }
    // Rays cast in the next frame.
    uint64_t raysOfAFrame() {
        const uint64_t before = cf::physicsWorld()->rayCount();
        frame();
        return cf::physicsWorld()->rayCount() - before;
    }
};

TEST(FrameworkNpcSearch, TheNearestKnownOrVisibleHostileWinsWithNoRayPastIt) {
    struct Case {
        const char* name;
        std::function<void(SearchWorld&)> arrange;
        std::function<AI*(SearchWorld&)> expected;  // null: no target
        uint64_t rays;                              // in the frame of the search
    };
    const Case cases[] = {
        {"the nearest is behind cover: the next one in sight", [](SearchWorld&) {},
         [](SearchWorld& w) { return w.nearOne; }, 2},
        {"no cover: the nearest, one ray", [](SearchWorld& w) { w.wall->setEnabled(false); },
         [](SearchWorld& w) { return w.covered; }, 1},
        {"a farther one that hit it is known, but a nearer one is in sight",
         [](SearchWorld& w) { w.searcher->alert(cf::EntityRef(&w.far->entity())); },
         [](SearchWorld& w) { return w.nearOne; }, 2},
        {"the covered one hit it: known without a look (then one look to decide whether to shoot)",
         [](SearchWorld& w) { w.searcher->alert(cf::EntityRef(&w.covered->entity())); },
         [](SearchWorld& w) { return w.covered; }, 1},
        {"a short sight: the only one in range is covered",
         [](SearchWorld& w) { w.searcher->sightRange = 6; }, [](SearchWorld&) -> AI* { return nullptr; }, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SearchWorld w;
        w.build();
        c.arrange(w);
        EXPECT_EQ(w.raysOfAFrame(), c.rays);
        AI* want = c.expected(w);
        EXPECT_EQ(w.searcher->target.get(), want ? &want->entity() : nullptr);
    }
}

TEST(FrameworkNpcSearch, ACrowdEnabledTogetherSpreadsItsLaterSearches) {
    World w;
    w.buildController(Mode::Levels, 3);
    w.start();
    AI& prey = w.npc("Prey", 1, {0, 0, 0});
    prey.setEnabled(false);
    constexpr int kCrowd = 30;
    std::vector<AI*> crowd;
    for (int i = 0; i < kCrowd; ++i) {
        // In sight range but out of attack range, standing still: each search is one ray and nothing else
        // casts any.
        AI& ai = w.npc("Hunter", 0, {float(i) - 15.0f, 0, 25});
        ai.runSpeed = 0;
        crowd.push_back(&ai);
    }
    auto rays = [&] {
        const uint64_t before = cf::physicsWorld()->rayCount();
        w.frame();
        return cf::physicsWorld()->rayCount() - before;
    };
    EXPECT_EQ(rays(), uint64_t(kCrowd)) << "the first search of each comes at once";
    uint64_t total = 0, most = 0;
    for (int f = 0; f < 30; ++f) {  // two search intervals
        const uint64_t n = rays();
        total += n;
        most = std::max(most, n);
    }
    EXPECT_LE(most, 6u) << "not all in one frame";
    EXPECT_GE(total, uint64_t(2 * kCrowd - 4));
    EXPECT_LE(total, uint64_t(2 * kCrowd + 4));
    for (AI* ai : crowd) EXPECT_EQ(ai->target.get(), &prey.entity());
}

}  // namespace
