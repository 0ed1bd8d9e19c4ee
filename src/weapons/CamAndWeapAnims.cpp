/*
 * Binds the four offset vectors to their scene data names and registers the component that holds
 * the record.
 */
#include "weapons/CamAndWeapAnims.h"

#include "platform/describe.h"
#include "platform/registry.h"

CF_REGISTER_COMPONENT(CamAndWeapAnimsEntry);

void CamAndWeapAnims::describe(cf::Describer& d) {
    d("camPosAnim", camPosAnim);
    d("camAngleAnim", camAngleAnim);
    d("weapPosAnim", weapPosAnim);
    d("weapAngleAnim", weapAngleAnim);
}
