#pragma once
// A fingerprint of the game's state, in parts, so that a replay that drifts can say what drifted.
#include <array>
#include <cstdint>
#include <filesystem>
#include <string>

namespace cf {
class Engine;
}

namespace cf::bot {

// The parts, in the order the trace writes them.
enum class StatePart : uint8_t {
    Transforms,
    Active,
    HitPoints,
    Ammunition,
    Fields,
    Saved,
    Random,
    Time,
    Count
};
inline constexpr size_t kStatePartCount = size_t(StatePart::Count);
const char* statePartName(StatePart p);  // "transforms", "active flags", ...

struct StateHash {
    std::array<uint64_t, kStatePartCount> parts{};
    friend bool operator==(const StateHash&, const StateHash&) = default;
};

// Walks every entity of the loaded scene and the surviving ones in scene order: names, active flags,
// world transforms, every described field of every component (hit points and ammunition apart), then the
// saved store, the random generator and the clocks. Reads only.
StateHash hashState(const Engine& engine);

// FNV-1a of every file under the folder, sorted by relative path, names included.
uint64_t hashFolder(const std::filesystem::path& folder, std::string& error);

class Fnv {
  public:
    void bytes(const void* p, size_t n) {
        const auto* b = static_cast<const unsigned char*>(p);
        for (size_t i = 0; i < n; ++i) {
            h_ ^= b[i];
            h_ *= 0x100000001b3ULL;
        }
    }
    template <class T>
    void pod(const T& v) {
        bytes(&v, sizeof v);
    }
    void str(std::string_view s) {
        pod(uint32_t(s.size()));
        bytes(s.data(), s.size());
    }
    uint64_t value() const { return h_; }

  private:
    uint64_t h_ = 0xcbf29ce484222325ULL;
};

}  // namespace cf::bot
