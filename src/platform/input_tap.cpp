#include "platform/input_tap.h"

#include "platform/engine.h"

namespace cf {

namespace {
InputTap* g_tap = nullptr;
}

InputTap* outsideInputTap() {
    if (!g_tap) return nullptr;
    const Engine* e = currentEngine();
    return e && !e->inFrame() ? g_tap : nullptr;
}

void setInputTap(InputTap* tap) {
    g_tap = tap;
}

}  // namespace cf
