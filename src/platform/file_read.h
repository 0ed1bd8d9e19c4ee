#pragma once
// Reading a whole data file (scene, template, table, scenario) with a size bound: a folder, a device or a
// pipe where a file is expected, or a file larger than any real one, is refused with a reason instead of
// read until memory runs out.
#include <cstddef>
#include <filesystem>
#include <string>

namespace cf {

// Larger than any scene the tools write; a file past it is a mistake or hostile.
inline constexpr size_t kMaxContentFileBytes = size_t(64) << 20;

// False with `why` ("is a folder, not a file", "cannot be read: ...") when the file is unusable.
bool readBoundedFile(const std::filesystem::path& file, size_t maxBytes, std::string& out, std::string& why);

// Empty when the path names a regular file (links followed), else why not: "does not exist", "is a folder,
// not a file", ...
std::string whyNotAFile(const std::filesystem::path& file);

}  // namespace cf
