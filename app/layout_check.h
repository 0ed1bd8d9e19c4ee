#pragma once
// The layout part of `cinderfront --check`: every screen and dialog of a loaded scene laid out at the sizes
// players have (800x480, 1280x720, 2560x1440) through the window's own layout (platform/layout.h), and what
// a player would see wrong with it: a text that does not fit its box in the window's font, two texts or
// buttons over each other where neither is the other's background, a button's icon over its text, an
// element off the screen, a line of Chinese text that starts with a closing punctuation mark, a square
// picture (an icon) drawn out of its shape.
//
// A screen is the scene as it starts, and each element that starts inactive (a dialog, a panel, a page)
// shown with its parents over it; the scene itself is not changed. Texts are laid out as the player reads
// them in the language in use (platform/language.h): the content check runs it once per language.
#include <glm/glm.hpp>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace cf {

class Engine;
class Canvas;
class TextMeasure;

// Reports each fault once per element as (entity path, what). Without a measure (a build without the
// desktop's font) texts are not measured: their fit and their lines are not checked.
// `pictureSize` gives a picture's pixel size by name (nothing when unknown: its shape is not checked).
void checkLayout(const Engine& engine, TextMeasure* measure,
                 const std::function<std::optional<glm::vec2>(const std::string& picture)>& pictureSize,
                 const std::function<void(const std::string& path, const std::string& what)>& fault);
// The same for the given canvases alone (a screen of the window's own, such as the options screen).
void checkLayout(const std::vector<const Canvas*>& canvases, TextMeasure* measure,
                 const std::function<std::optional<glm::vec2>(const std::string& picture)>& pictureSize,
                 const std::function<void(const std::string& path, const std::string& what)>& fault);

}  // namespace cf
