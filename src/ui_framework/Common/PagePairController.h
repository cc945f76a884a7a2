#pragma once
// PagePairController<Presenter>: what the controllers of the simple page pairs (Template,
// Empty) share. On its first frame it finds the Presenter on its own object and links the two
// (SetPresenter); the presenter's button commands then reach OnUserInput, which does nothing
// here. Not a component type of its own: a controller derives from it and registers it with
// _type.Base<PagePairController<Presenter>>(). Main thread.
#include <any>
#include <string>
#include <vector>

#include "platform/engine/ComponentRegistry.h"
#include "platform/engine/Ref.h"
#include "ui_framework/Common/IController.h"
#include "ui_framework/Common/UIBaseController.h"

namespace Kiln_UIFramework::Runtime::Common {

template <class Presenter>
class PagePairController : public UIBaseController, public IController {
public:
    engine::Ref<Presenter> presenter;

    static void DescribeType(engine::TypeBuilder<PagePairController>& _type) { _type.template Base<UIBaseController>(); }

    void Start() override { SetPresenter(GetComponent<Presenter>()); }
    // Stores _presenter and registers this controller with it.
    void SetPresenter(Presenter* _presenter) {
        presenter = _presenter;
        if (_presenter) _presenter->RegisterIController(this);
    }
    void OnUserInput(const std::string&, const std::vector<std::any>&) override {}
};

} // namespace Kiln_UIFramework::Runtime::Common
