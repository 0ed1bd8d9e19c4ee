/*
 * Holds the sources in a map by name, so lines are collected in name order, whatever the order of
 * registration.
 */
#include "platform/debug_lines.h"

#include <map>

namespace cf {

namespace {
std::map<std::string, DebugLineSource>& sources() {
    static std::map<std::string, DebugLineSource> list;
    return list;
}
}  // namespace

void setDebugLineSource(const std::string& name, DebugLineSource source) {
    if (source) {
        sources()[name] = std::move(source);
    } else {
        sources().erase(name);
    }
}

void collectDebugLines(std::vector<DebugLine>& out) {
    // A source must not remove itself while it runs: that would invalidate this loop's iterator.
    for (const auto& [name, source] : sources()) source(out);
}

}  // namespace cf
