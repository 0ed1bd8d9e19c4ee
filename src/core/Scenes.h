#pragma once
// The game's scenes by build index: 0 splash, 1 main menu, 2 levels-mode gameplay, 3 survival, 4 opening
// cutscene, 5 missions-mode gameplay. The content's scenes.json gives each index its file.
inline constexpr int kSceneCount = 6;
