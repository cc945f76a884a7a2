#pragma once
// ARObjectPlacedEvent: raised by TapToPlacement after each placement with the placing
// component and the placed instance. Listeners are code subscriptions (Add/Remove) or
// method bindings written in a template (field "OnObjectPlaced": a list of
// {"Target", "Component", "Method"} records). A bound method registered with the two
// arguments, void (TapToPlacement*, engine::SceneObject*), gets them; one registered without
// (or with a string) is called as button bindings are.
// Also the two event-argument records of the interaction vocabulary.
#include <string>

#include "platform/engine/Event.h"
#include "platform/engine/Ref.h"
#include "platform/engine/SceneObject.h"

namespace TesselModule::Runtime::Cores::Interactions {

class TapToPlacement;

class ARObjectPlacedEvent : public engine::Event<TapToPlacement*, engine::SceneObject*> {};

struct OnPlacedEventArgs {
    engine::Ref<engine::SceneObject> PlacedGameObject;
};

struct OnFocusEventArgs {
    std::string Event;
    bool Status = false;
};

} // namespace TesselModule::Runtime::Cores::Interactions
