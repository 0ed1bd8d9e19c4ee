/*
 * Turns tween progress into eased progress, and maps eases and loop types to and from their scene
 * data names. easeValue clamps its input and hands it to evaluate, which picks one closed formula
 * per ease and works in double. The name functions share two tables laid out in enumerator order,
 * so a table index and an enumerator value are the same number. Nothing here keeps state between
 * calls.
 */
#include "platform/ease.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <glm/gtc/constants.hpp>

namespace cf {

namespace {

constexpr double kBack = 1.70158;  // the classic 10% overshoot
constexpr double kBackInOut = kBack * 1.525;
// One full turn per 3 units of 10t, so the elastic curves swing with a period of 0.3 in t.
constexpr double kElastic = 2.0 * glm::pi<double>() / 3.0;

// Four arcs of one parabola, shifted so that neighbours meet at 1: at t = 1/d the first gives
// 7.5625 / 2.75² = 1 and the second 0.25 + 0.75 = 1. The last arc ends at 0.125² + 0.984375 = 1
// for t = 1.
double outBounce(double t) {
    constexpr double n = 7.5625, d = 2.75;
    if (t < 1 / d) return n * t * t;
    if (t < 2 / d) {
        t -= 1.5 / d;
        return n * t * t + 0.75;
    }
    if (t < 2.5 / d) {
        t -= 2.25 / d;
        return n * t * t + 0.9375;
    }
    t -= 2.625 / d;
    return n * t * t + 0.984375;
}

double evaluate(Ease ease, double t) {
    switch (ease) {
        case Ease::Linear:
            return t;
        case Ease::InSine:
            return 1 - std::cos(t * glm::pi<double>() / 2);
        case Ease::OutSine:
            return std::sin(t * glm::pi<double>() / 2);
        case Ease::InOutSine:
            return -(std::cos(glm::pi<double>() * t) - 1) / 2;
        case Ease::InQuad:
            return t * t;
        case Ease::OutQuad:
            return 1 - (1 - t) * (1 - t);
        case Ease::InOutQuad:
            // The InOut power curves join an In half and a mirrored Out half at 0.5; here t = 0.75
            // gives 1 - 0.5² / 2 = 0.875.
            return t < 0.5 ? 2 * t * t : 1 - std::pow(-2 * t + 2, 2) / 2;
        case Ease::InCubic:
            return t * t * t;
        case Ease::OutCubic:
            return 1 - std::pow(1 - t, 3);
        case Ease::InOutCubic:
            return t < 0.5 ? 4 * t * t * t : 1 - std::pow(-2 * t + 2, 3) / 2;
        case Ease::InQuart:
            return t * t * t * t;
        case Ease::OutQuart:
            return 1 - std::pow(1 - t, 4);
        case Ease::InOutQuart:
            return t < 0.5 ? 8 * std::pow(t, 4) : 1 - std::pow(-2 * t + 2, 4) / 2;
        // The exponential curves only approach their ends; pin them so a tween lands where it aims.
        case Ease::InExpo:
            return t <= 0 ? 0 : std::pow(2, 10 * t - 10);
        case Ease::OutExpo:
            return t >= 1 ? 1 : 1 - std::pow(2, -10 * t);
        case Ease::InOutExpo:
            if (t <= 0 || t >= 1) return t <= 0 ? 0 : 1;
            return t < 0.5 ? std::pow(2, 20 * t - 10) / 2 : (2 - std::pow(2, -20 * t + 10)) / 2;
        case Ease::InBack:
            return (kBack + 1) * t * t * t - kBack * t * t;
        case Ease::OutBack:
            return 1 + (kBack + 1) * std::pow(t - 1, 3) + kBack * std::pow(t - 1, 2);
        case Ease::InOutBack:
            return t < 0.5 ? (std::pow(2 * t, 2) * ((kBackInOut + 1) * 2 * t - kBackInOut)) / 2
                           : (std::pow(2 * t - 2, 2) * ((kBackInOut + 1) * (t * 2 - 2) + kBackInOut) + 2) / 2;
        case Ease::InElastic:
            // The bare formula gives about -0.0005 at t = 0, hence the pin.
            if (t <= 0 || t >= 1) return t <= 0 ? 0 : 1;
            return -std::pow(2, 10 * t - 10) * std::sin((t * 10 - 10.75) * kElastic);
        case Ease::OutElastic:
            if (t <= 0 || t >= 1) return t <= 0 ? 0 : 1;
            return std::pow(2, -10 * t) * std::sin((t * 10 - 0.75) * kElastic) + 1;
        case Ease::InBounce:
            // The In form is the Out form read backwards and flipped, so the small bounces come
            // first.
            return 1 - outBounce(1 - t);
        case Ease::OutBounce:
            return outBounce(t);
        case Ease::InOutBounce:
            return t < 0.5 ? (1 - outBounce(1 - 2 * t)) / 2 : (1 + outBounce(2 * t - 1)) / 2;
    }
    // Reached only by a value outside the enumerators, which eases linearly, in line with
    // easeName's fallback.
    return t;
}

// The order must match Ease, since lookups cast between index and enumerator. A missing name would
// still compile and leave an empty entry at the end.
constexpr std::array<std::string_view, kEaseCount> kEaseNames = {
    "Linear",   "InSine",     "OutSine",   "InOutSine", "InQuad",     "OutQuad",  "InOutQuad", "InCubic",
    "OutCubic", "InOutCubic", "InQuart",   "OutQuart",  "InOutQuart", "InExpo",   "OutExpo",   "InOutExpo",
    "InBack",   "OutBack",    "InOutBack", "InElastic", "OutElastic", "InBounce", "OutBounce", "InOutBounce",
};
constexpr std::array<std::string_view, 3> kLoopNames = {"Restart", "Yoyo", "Incremental"};

}  // namespace

bool sameLetters(std::string_view a, std::string_view b) {
    // The sizes are compared first because this form of std::equal reads b for as long as a lasts.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
               return lower(x) == lower(y);
           });
}

float easeValue(Ease ease, float t) {
    // Written as a negation because comparisons with NaN are false; a test for t <= 0 would let
    // NaN through.
    if (!(t > 0)) t = 0;  // also NaN
    if (t > 1) t = 1;
    return float(evaluate(ease, double(t)));
}

std::optional<Ease> easeFromName(std::string_view name) {
    for (int i = 0; i < kEaseCount; ++i) {
        if (sameLetters(name, kEaseNames[size_t(i)])) return Ease(i);
    }
    return std::nullopt;
}

std::optional<LoopType> loopTypeFromName(std::string_view name) {
    for (size_t i = 0; i < kLoopNames.size(); ++i) {
        if (sameLetters(name, kLoopNames[i])) return LoopType(i);
    }
    return std::nullopt;
}

std::string_view easeName(Ease ease) {
    const auto i = size_t(ease);
    return i < kEaseNames.size() ? kEaseNames[i] : "Linear";
}

std::string_view loopTypeName(LoopType type) {
    const auto i = size_t(type);
    return i < kLoopNames.size() ? kLoopNames[i] : "Restart";
}

namespace {
template <size_t N>
std::string joined(const std::array<std::string_view, N>& names) {
    std::string out;
    for (std::string_view n : names) {
        // An empty result marks the first name, which works because no table name is empty.
        if (!out.empty()) out += ", ";
        out += n;
    }
    return out;
}
}  // namespace

std::string easeNameList() {
    return joined(kEaseNames);
}
std::string loopTypeNameList() {
    return joined(kLoopNames);
}

}  // namespace cf
