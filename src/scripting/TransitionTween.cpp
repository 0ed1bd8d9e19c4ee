/*
 * Binds the shot record's three fields to their scene data names and registers the component that
 * carries the record.
 */
#include "scripting/TransitionTween.h"

#include "platform/describe.h"
#include "platform/registry.h"

CF_REGISTER_COMPONENT(TransitionTweenEntry);

void TransitionTween::describe(cf::Describer& d) {
    d("startingTransform", startingTransform);
    d("endingTransform", endingTransform);
    d("tweenDuration", tweenDuration);
}
