#pragma once
// SafeArea: fits its own object's rectangle (Panel) to the screen's safe area from the
// device profile: anchors min = (x / screen width, y / screen height), max =
// ((x + width) / screen width, (y + height) / screen height). Applied when it awakes and,
// with AutoRefresh, on every frame where the safe rectangle differs from the last one
// applied; each application logs "New safe area applied to ...". Main thread.
#include "platform/engine/Behaviour.h"
#include "platform/engine/ComponentRegistry.h"
#include "platform/engine/RectTransform.h"
#include "platform/engine/Ref.h"

namespace Kiln_UIFramework::Runtime::Common {

class SafeArea : public engine::Behaviour {
    TESSEL_COMPONENT(SafeArea)
public:
    engine::Ref<engine::RectTransform> Panel;
    bool AutoRefresh = false;

    void Awake() override;
    void Update() override;
    // Applies the safe rectangle when it differs from the last one applied.
    void Refresh();
    engine::Rect GetLastSafeArea() const { return lastSafeArea; }

private:
    engine::Rect lastSafeArea{0.f, 0.f, 0.f, 0.f};
};

} // namespace Kiln_UIFramework::Runtime::Common
