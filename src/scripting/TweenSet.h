#pragma once
// The tweens one script handed to the tween service during its current enabling. Enabling the script again
// kills them all first, so a script enabled many times keeps a bounded number of tweens, and the serial
// lets completion actions of an earlier enabling see that they are stale and do nothing.
#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/tween.h"

namespace scripting {

class TweenSet {
  public:
    cf::Tween add(cf::Tween t) {
        // Finished tweens drop out, so a script that keeps making tweens (a camera tour) stays bounded.
        live_.erase(
            std::remove_if(live_.begin(), live_.end(), [](const cf::Tween& x) { return !x.isActive(); }),
            live_.end());
        live_.push_back(t);
        return t;
    }
    // Kills without completing, and starts a new enabling.
    void killAll() {
        for (cf::Tween& t : live_) t.kill();
        live_.clear();
        ++serial_;
    }
    uint32_t serial() const { return serial_; }
    size_t running() const {
        return size_t(
            std::count_if(live_.begin(), live_.end(), [](const cf::Tween& x) { return x.isActive(); }));
    }

  private:
    std::vector<cf::Tween> live_;
    uint32_t serial_ = 0;
};

}  // namespace scripting
