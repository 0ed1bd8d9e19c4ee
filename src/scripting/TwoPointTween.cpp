/*
 * Binds the shared sweep fields, so a derived class without fields of its own needs no describe.
 */
#include "scripting/TwoPointTween.h"

#include "platform/describe.h"

void TwoPointTween::describe(cf::Describer& d) {
    Behaviour::describe(d);
    d("isX", isX);
    d("isY", isY);
    d("isLoop", isLoop);
    d("startX", startX);
    d("endX", endX);
    d("startY", startY);
    d("endY", endY);
    d("duration", duration);
}
