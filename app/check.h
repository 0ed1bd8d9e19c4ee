#pragma once
// `cinderfront --check`: loads every scene and template of a content folder and verifies what the game
// scripts rely on but the loader cannot know (a level entity and an objective per number, a reward per
// number, the price table, the weapon list, allies' routes, a way to complete each level, the files behind
// every named clip and picture). Prints one line per fault, "file: entity path: what", and returns 0 when
// there is none, 1 otherwise.
#include <filesystem>
#include <ostream>

namespace cf {

int runContentCheck(const std::filesystem::path& contentDir, std::ostream& out);

}  // namespace cf
