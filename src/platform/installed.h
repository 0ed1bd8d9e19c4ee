#pragma once
// The services game code reaches through a free accessor (device(), touchInput(), ads(), analytics(),
// tweens(), prefs()) find the installed one here. Each registers while it lives: the newest serves, and one
// destroyed out of order (an engine of a test ending before another) leaves the others serving.
#include <algorithm>
#include <vector>

namespace cf {

template <class T>
class Installed {
  public:
    void add(T* service) { services_.push_back(service); }
    void remove(const T* service) { std::erase(services_, service); }
    T* newest() const { return services_.empty() ? nullptr : services_.back(); }

  private:
    std::vector<T*> services_;
};

}  // namespace cf
