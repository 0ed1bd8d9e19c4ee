// Looking components up by class answers as the language's cast does, also after the answer was learnt
// for the type, for classes beside Component (cross casts) and for a type whose components differ in class.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "platform/engine.h"

using namespace cf;

namespace {

class Damageable {  // an interface beside Component
  public:
    virtual ~Damageable() = default;
    virtual int armour() const = 0;
};

class Walker : public Behaviour {
  public:
    CF_COMPONENT(Walker);
};
class Runner : public Walker {
  public:
    CF_COMPONENT(Runner);
};
class Crate : public Component, public Damageable {
  public:
    CF_COMPONENT(Crate);
    int armour() const override { return 3; }
};
class Lamp : public Component {
  public:
    CF_COMPONENT(Lamp);
};

TEST(ComponentLookup, AnswersAsTheCastDoesEveryTimeAndForEveryClass) {
    Engine engine;
    Entity& e = engine.createEntity("E");
    Runner& runner = e.add<Runner>();
    Crate& crate = e.add<Crate>();
    e.add<Lamp>();
    engine.spawn(e);
    // Twice: the first answer is learnt, the second comes from what was learnt.
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(e.get<Walker>(), &runner) << round;
        EXPECT_EQ(e.get<Runner>(), &runner) << round;
        EXPECT_EQ(e.get<Behaviour>(), &runner) << round;
        EXPECT_EQ(e.get<Crate>(), &crate) << round;
        ASSERT_NE(e.get<Damageable>(), nullptr) << round;
        EXPECT_EQ(e.get<Damageable>()->armour(), 3);
        EXPECT_EQ(e.get<Damageable>(), dynamic_cast<Damageable*>(static_cast<Component*>(&crate)));
        std::vector<Component*> all;
        e.getAll<Component>(all);
        EXPECT_EQ(all.size(), 3u);
        std::vector<Walker*> walkers;
        e.getAll<Walker>(walkers);
        EXPECT_EQ(walkers, std::vector<Walker*>{&runner});
    }
    // A plain Walker elsewhere is a Walker but no Runner, though a Runner was met first.
    Entity& f = engine.createEntity("F", &e);
    Walker& walker = f.add<Walker>();
    EXPECT_EQ(f.get<Runner>(), nullptr);
    EXPECT_EQ(f.get<Walker>(), &walker);
    std::vector<Walker*> below;
    e.getAllInChildren<Walker>(below, true);
    EXPECT_EQ(below, (std::vector<Walker*>{&runner, &walker}));
}

TEST(ComponentLookup, ATypeWhoseComponentsDifferInClassIsAskedEveryTime) {
    // A type made for one class and used for another: the lookup must not trust what it learnt.
    static const ComponentType shared{"Shared", {}, {}};
    Engine engine;
    Entity& a = engine.createEntity("A");
    a.addPrepared(std::make_unique<Lamp>(), shared);
    EXPECT_EQ(a.get<Crate>(), nullptr);
    EXPECT_NE(a.get<Lamp>(), nullptr);
    Entity& b = engine.createEntity("B");
    Component& crate = b.addPrepared(std::make_unique<Crate>(), shared);
    EXPECT_EQ(b.get<Crate>(), &crate);
    EXPECT_EQ(b.get<Lamp>(), nullptr);
    EXPECT_EQ(a.get<Lamp>(), a.components().front().get());
}

}  // namespace
