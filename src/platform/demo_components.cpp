// Two tiny behaviours for the demo scene, so that a headless run shows the loader and the frame at work.
#include "platform/describe.h"
#include "platform/registry.h"

namespace cf {

// Logs "tick N" every `interval` seconds of scaled time.
class DemoTicker : public Behaviour {
  public:
    CF_COMPONENT(DemoTicker);
    float interval = 1.0f;

    void describe(Describer& d) override {
        Behaviour::describe(d);
        d("interval", interval);
    }
    void start() override { startSequence(*this, ticking()); }

  private:
    Seq ticking() {
        for (int n = 1;; ++n) {
            co_await waitSeconds(interval);
            logf("tick {}", n);
        }
    }
};
CF_REGISTER_COMPONENT(DemoTicker);

// Logs its message on its first frame.
class Announcer : public Behaviour {
  public:
    CF_COMPONENT(Announcer);
    std::string message;

    void describe(Describer& d) override {
        Behaviour::describe(d);
        d("message", message);
    }
    void start() override { logLine(message); }
};
CF_REGISTER_COMPONENT(Announcer);

}  // namespace cf
