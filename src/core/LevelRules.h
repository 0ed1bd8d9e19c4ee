#pragma once
// The level numbers that the game's rules single out, in one table. The game's scripts test them, the
// content check asks the shipped content to give each rule something to act on, and the level generator
// (tools/levelgen.py) reads this file to build the levels to match. Edit the sets here only; each stays on
// one line of the shape "inline constexpr std::array kName{...};", which is how the generator reads them.
#include <algorithm>
#include <array>
#include <initializer_list>
#include <iterator>

namespace LevelRules {

inline constexpr std::array kRain{2, 7, 8};                              // rain starts on the first frame
inline constexpr std::array kFog{8, 9, 12, 13, 14, 15, 19, 22, 23, 25};  // fog; no joystick, no sprint
inline constexpr std::array kBothSets{4, 9, 17, 19, 25};                 // both environment sets are shown
inline constexpr std::array kCaptainWins{8, 12, 14, 15, 23};             // a captain's death wins the level
inline constexpr std::array kGeneralRoute{8, 14};            // another death sends the general on his route
inline constexpr std::array kFaction1Fails{9, 13, 22};       // a faction-1 death fails the level
inline constexpr std::array kAlliesStay{9, 12, 15, 22, 23};  // allies hold their ground
inline constexpr std::array kWaveDeaths{5, 6, 10, 16, 20, 21};  // deaths count toward the three waves
inline constexpr std::array kToughPlayer{5, 6, 10, 16, 21};     // the player's health is raised
inline constexpr std::array kPowEnding{3, 24};                  // the level ends with the prisoners freed

// Whether `n` is one of `set`: a rule's set above, or a short list of the caller's own.
template <class Set>
constexpr bool oneOf(int n, const Set& set) {
    return std::find(std::begin(set), std::end(set), n) != std::end(set);
}
constexpr bool oneOf(int n, std::initializer_list<int> set) {
    return std::find(set.begin(), set.end(), n) != set.end();
}

}  // namespace LevelRules
