#pragma once
// Camera and weapon animation offsets, held for the framework's camera rig, aiming and weapon components.
//
// Records that scene data sets (this one, MultiDimensionalInt, MultiDimensionalWeapons) are plain structs
// with a component form: scene data puts one `<Record>Entry` component per record on an entity (usually a
// child of the owner) and the owner's field is a list of references to those entries, e.g.
//   std::vector<cf::Ref<MultiDimensionalIntEntry>> waves;   // waves[i]->record
// A record holding lists of its own could not be flattened into parallel lists, so every record takes the
// same one form.
// Data contract: the type, field and operation names here are the names scene data and scenarios use.
#include <glm/glm.hpp>

#include "platform/component.h"

namespace cf {
class Describer;
}

struct CamAndWeapAnims {
    glm::vec3 camPosAnim{0.0f};
    glm::vec3 camAngleAnim{0.0f};
    glm::vec3 weapPosAnim{0.0f};
    glm::vec3 weapAngleAnim{0.0f};

    void describe(cf::Describer& d);
};

class CamAndWeapAnimsEntry : public cf::Component {
  public:
    CF_COMPONENT(CamAndWeapAnimsEntry);
    CamAndWeapAnims record;

    void describe(cf::Describer& d) override { record.describe(d); }
};
