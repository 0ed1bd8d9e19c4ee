#pragma once
// The shared frame workload: N actors with a little per-frame arithmetic, M sequences that wait a period of
// scaled time and save two values, over and over.
#include "platform/engine.h"

namespace cfbench {

class Actor : public cf::Behaviour {
  public:
    float px = 0, py = 0, vx = 1, vy = 0.5f, acc = 0;
    void seed(int i) {
        px = float(i);
        py = float(i % 13);
        vx = 1.0f + float(i % 7) * 0.1f;
        vy = 0.5f - float(i % 5) * 0.1f;
    }
    void update() override {
        const float dt = float(cf::time().deltaTime);
        vx = vx * 0.999f + 0.001f;
        vy = vy * 0.999f - 0.001f;
        px += vx * dt;
        py += vy * dt;
        acc += px * 0.5f + py * 0.25f;
    }
};

class Looper : public cf::Behaviour {
  public:
    double firstDelay = 0;
    double period = 0.25;
    long a = 0;
    double b = 0;
    void start() override { cf::startSequence(*this, loop(firstDelay, period)); }
    cf::Seq loop(double first, double every) {
        if (first > 0) co_await cf::waitSeconds(first);
        for (;;) {
            co_await cf::waitSeconds(every);
            a += 1;
            b = b * 0.5 + 1.0;
        }
    }
};

// Builds the workload in the engine and runs the frame that starts the sequences.
inline void buildWorkload(cf::Engine& engine, int actors, int loopers, bool stagger, double period,
                          std::vector<Actor*>* actorsOut = nullptr,
                          std::vector<Looper*>* loopersOut = nullptr) {
    cf::Entity& root = engine.createEntity("Workload");
    for (int i = 0; i < actors; ++i) {
        cf::Entity& e = engine.createEntity("Actor", &root);
        Actor& a = e.add<Actor>();
        a.seed(i);
        if (actorsOut) actorsOut->push_back(&a);
    }
    for (int i = 0; i < loopers; ++i) {
        cf::Entity& e = engine.createEntity("Looper", &root);
        Looper& l = e.add<Looper>();
        l.firstDelay = stagger ? double(i % 15) / 60.0 : 0.0;
        l.period = period;
        if (loopersOut) loopersOut->push_back(&l);
    }
    engine.spawn(root);
}

}  // namespace cfbench
