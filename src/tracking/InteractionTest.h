#pragma once
// InteractionTest: an alternative set-up of the focus placement from the built-in templates
// "FocusPlacement" and "FocusGroup". Nothing in the app calls it.
#include "platform/catalog/TemplateAsset.h"
#include "platform/engine/Ref.h"
#include "platform/engine/Task.h"
#include "tracking/IPlacement.h"

namespace TesselModule::Runtime::Cores::Interactions {

class InteractionTest {
public:
    static engine::Task<IPlacement*> Initialize(engine::Ref<catalog::TemplateAsset> _arExperienceGameObject);
};

} // namespace TesselModule::Runtime::Cores::Interactions
