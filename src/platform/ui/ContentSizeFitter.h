#pragma once
// ui::ContentSizeFitter: sizes its rectangle to what the LayoutGroup on the same object needs
// (LayoutGroup::GetPreferredSize) along the axes set to PreferredSize, keeping the anchors;
// the usual content of a scroll view: anchored to the top, pivot at the top, VerticalFit 1.
// Without a LayoutGroup it changes nothing. Main thread.
#include "platform/engine/Behaviour.h"
#include "platform/engine/ComponentRegistry.h"

namespace ui {

enum class FitMode { Unconstrained = 0, PreferredSize = 1 };

class ContentSizeFitter : public engine::Behaviour {
    TESSEL_COMPONENT(ContentSizeFitter)
public:
    FitMode HorizontalFit = FitMode::Unconstrained;
    FitMode VerticalFit = FitMode::Unconstrained;

    void Fit();
    void Update() override { Fit(); }
};

} // namespace ui
