/*
 * Exposes SetActive as an operation, so a scene binding can switch the component's own entity on
 * or off.
 */
#include "platform/activation.h"

#include "platform/describe.h"
#include "platform/entity.h"
#include "platform/registry.h"

namespace cf {

CF_REGISTER_COMPONENT(Activation);

void Activation::describe(Describer& d) {
    d.op("SetActive", &Activation::SetActive);
}

void Activation::SetActive(bool on) {
    entity().setActive(on);
}

}  // namespace cf
