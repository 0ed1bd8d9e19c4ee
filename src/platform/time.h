#pragma once
// The engine's clocks, advanced once per frame (see engine.h for the frame order).
#include <cstdint>

namespace cf {

struct Time {
    double time = 0;         // scaled seconds since start
    double deltaTime = 0;    // scaled; the fixed step while inside a physics step
    double realTime = 0;     // real seconds since start
    double realDelta = 0;    // real
    double smoothDelta = 0;  // scaled, smoothed over recent frames
    double timeSinceSceneLoad = 0;
    double timeScale = 1;
    double fixedStep = 0.02;
    double fixedTime = 0;
    double maxDelta = 1.0 / 3.0;  // a long real frame is cut to this before scaling
    uint64_t frameCount = 0;
    uint64_t physicsSteps = 0;
    bool inFixedStep = false;
};

}  // namespace cf
