#pragma once
// Ease curves of the tween service, and the names scene data uses for them and for loop types.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace cf {

// Tweens ease with OutQuad unless told otherwise (Tweens::setDefaultEase); sequences run their timeline
// linearly.
enum class Ease : uint8_t {
    Linear,
    InSine,
    OutSine,
    InOutSine,
    InQuad,
    OutQuad,
    InOutQuad,
    InCubic,
    OutCubic,
    InOutCubic,
    InQuart,
    OutQuart,
    InOutQuart,
    InExpo,
    OutExpo,
    InOutExpo,
    InBack,
    OutBack,
    InOutBack,
    InElastic,
    OutElastic,
    InBounce,
    OutBounce,
    InOutBounce,
};
inline constexpr int kEaseCount = int(Ease::InOutBounce) + 1;

// How a looping tween repeats: from the start each time, back and forth, or each cycle carrying on from
// where the last one ended.
enum class LoopType : uint8_t { Restart, Yoyo, Incremental };

// Progress t in [0, 1] (clamped) to eased progress; Back and Elastic overshoot outside [0, 1] in between.
float easeValue(Ease ease, float t);

// Scene data names are the enumerator names ("OutQuad", "Yoyo"), in any letter case.
std::optional<Ease> easeFromName(std::string_view name);
std::optional<LoopType> loopTypeFromName(std::string_view name);
std::string_view easeName(Ease ease);
std::string_view loopTypeName(LoopType type);
// Scene data's names of enumerations match in any letter case (ASCII).
bool sameLetters(std::string_view a, std::string_view b);
// "Linear, InSine, ...": for messages about a name that is not one of them.
std::string easeNameList();
std::string loopTypeNameList();

}  // namespace cf
