/*
 * Registers the camera component type from one source file.
 */
#include "platform/camera.h"

#include "platform/registry.h"

namespace cf {
CF_REGISTER_COMPONENT(Camera);
}  // namespace cf
