#include "platform/touch_control.h"

#include "platform/registry.h"

namespace cf {
CF_REGISTER_COMPONENT(TouchControl);
}  // namespace cf
