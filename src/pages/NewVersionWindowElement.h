#pragma once
// NewVersionWindowElement: the update window ("NewVersionWindow"), drawn above the pages and
// not a page of the page manager. GetVersionHelper fills it in and wires its buttons; an
// optional update offers "update" and "skip", a forced one only "update", and the window
// cannot be closed then.
#include <memory>

#include "platform/engine/Behaviour.h"
#include "platform/engine/ComponentRegistry.h"
#include "platform/engine/Ref.h"
#include "platform/engine/SceneObject.h"
#include "platform/ui/Button.h"
#include "platform/ui/Text.h"

namespace TesselModule::Runtime::Cores::Common {
class BuiltInBrowser;
}

namespace UI::RuntimeUI {

class NewVersionWindowElement : public engine::Behaviour {
    TESSEL_COMPONENT(NewVersionWindowElement)
public:
    NewVersionWindowElement();
    ~NewVersionWindowElement() override;

    engine::Ref<ui::Text> Title;
    engine::Ref<ui::Text> Content;
    engine::Ref<engine::SceneObject> ButtonOptions;
    engine::Ref<engine::SceneObject> ButtonForce;
    engine::Ref<ui::Button> OptionBtn;
    engine::Ref<ui::Button> IgnoreBtn;
    engine::Ref<ui::Button> ForceBtn;

    // Opens the product's download page in a new embedded browser, kept while the window lives.
    void OpenDownloadPage();

private:
    std::unique_ptr<TesselModule::Runtime::Cores::Common::BuiltInBrowser> downloadBrowser;
};

} // namespace UI::RuntimeUI
