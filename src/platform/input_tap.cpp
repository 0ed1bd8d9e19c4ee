/*
 * Holds the one current input tap and decides whether a write made now counts as coming from
 * outside.
 */
#include "platform/input_tap.h"

#include "platform/engine.h"

namespace cf {

namespace {
InputTap* g_tap = nullptr;
// A count rather than a flag, so scopes can nest: the outer one still holds after an inner one
// ends.
int g_outsideScopes = 0;
}  // namespace

InputTap* outsideInputTap() {
    if (!g_tap) return nullptr;
    if (g_outsideScopes > 0) return g_tap;
    const Engine* e = currentEngine();
    // Without an open scope, an engine must exist and be between frames.
    return e && !e->inFrame() ? g_tap : nullptr;
}

void setInputTap(InputTap* tap) {
    g_tap = tap;
}

OutsideInputScope::OutsideInputScope() {
    ++g_outsideScopes;
}
OutsideInputScope::~OutsideInputScope() {
    --g_outsideScopes;
}

}  // namespace cf
