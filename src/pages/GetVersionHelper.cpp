/*
 * Runs each version check as one shared context. GetVersion builds the context, puts it in a
 * static list and starts the request; the reply goes to OnVersion, which compares the builds,
 * tells the caller and either ends the call or hands it to ShowWindow, a coroutine that loads and
 * fills the window. Done marks the end of a call, and an ended entry leaves the list only when the
 * next GetVersion starts. The list has no lock, so everything here must run on one thread.
 */
#include "pages/GetVersionHelper.h"
#include "pages/Helper.h"

#include <list>
#include <memory>
#include <string>

#include "content/AssetsLoader.h"
#include "pages/NewVersionWindowElement.h"
#include "platform/device/Device.h"
#include "platform/engine/Log.h"
#include "platform/engine/RectTransform.h"
#include "platform/engine/Scene.h"
#include "platform/engine/Task.h"
#include "platform/json/Codec.h"
#include "platform/ui/Canvas.h"
#include "server/Analysis/ButtonEventAnalysis.h"
#include "server/ClientRequest/GetVersionRequest.h"
#include "server/Data/VersionDataInfo.h"

namespace UI::RuntimeUI {

namespace {

using Networking::ClientRequest::Data::UpdateType;
using Networking::ClientRequest::Data::VersionDataInfo;

// Owns the request and the analysis sender for as long as someone holds the context: first the
// list, later perhaps the window's skip button.
struct Call {
    bool IsIgnore = false;
    bool DisplayWindow = false;
    std::function<void(bool)> Callback;
    std::unique_ptr<Networking::Runtime::Analysis::ButtonEventAnalysis> Analysis;
    std::unique_ptr<Networking::Runtime::ClientRequest::GetVersionRequest> Request;
    // Set on each path that ends the call: failed request, no window wanted, window not creatable,
    // window filled. PendingCalls counts the entries where it is still false.
    bool Done = false;
};

// Calls stay here until their routine ends; ended ones are dropped by the next call, never
// from inside their own request's callback.
std::list<std::shared_ptr<Call>>& Calls() {
    static std::list<std::shared_ptr<Call>> calls;
    return calls;
}

// Both parameters are taken by value because the coroutine goes on after OnVersion has returned
// and its decoded reply is gone.
engine::Task<> ShowWindow(std::shared_ptr<Call> _call, Networking::ClientRequest::Data::VersionData _data) {
    engine::Ref<engine::SceneObject> window;
    try {
        window = co_await TesselModule::Runtime::Cores::Commom::AssetsLoader::InstanceUIGameObject(GetVersionHelper::WindowTemplate);
    } catch (const std::exception&) {
        window = nullptr;  // the loader has logged it; no window then
    }
    // A failed load leaves the window null, which makes the element null too, so one exit below
    // covers a failed load, a template without the element and a scene without a canvas.
    auto* element = window ? window->GetComponent<NewVersionWindowElement>() : nullptr;
    auto* canvas = engine::SceneObject::FindObjectOfType<ui::Canvas>();
    if (!element || !canvas) {
        if (window) engine::Destroy(window.Get());
        _call->Done = true;
        co_return;
    }
    engine::Transform* transform = window->GetTransform();
    transform->SetParent(canvas->GetTransform(), false);
    // The last sibling is drawn over the others, which puts the window above the pages on the same
    // canvas.
    transform->SetAsLastSibling();
    if (auto* rect = dynamic_cast<engine::RectTransform*>(transform)) rect->SetSizeDelta({0.f, 0.f});
    transform->SetLocalScale({1.f, 1.f, 1.f});
    transform->SetLocalPosition({0.f, 0.f, 0.f});
    if (element->Content) element->Content->SetText(_data.content);
    if (element->Title) element->Title->SetText(_data.title);

    // The button listeners hold this reference rather than the raw pointer, so a click after the
    // window is gone does nothing.
    engine::Ref<NewVersionWindowElement> watched(element);
    const int build = _data.build;
    auto open = [watched] {
        if (watched) watched->OpenDownloadPage();
    };
    if (_data.type == UpdateType::Options) {
        if (element->ButtonOptions) element->ButtonOptions->SetActive(true);
        if (element->ButtonForce) element->ButtonForce->SetActive(false);
        if (element->OptionBtn) element->OptionBtn->OnClick.AddListener(open);
        // The listener keeps the context alive by shared pointer: the call is already Done when
        // the button is pressed and may have left the list, yet Analysis is still needed.
        if (element->IgnoreBtn)
            element->IgnoreBtn->OnClick.AddListener([_call, watched, build] {
                _call->Analysis->SendData("app_noupdate", std::to_string(build), "0");
                if (auto* store = Helper::AppStore()) store->SetInt("Ignore", build);
                if (watched) engine::Destroy(watched->GetSceneObject());
            });
    } else if (_data.type == UpdateType::Force) {
        if (element->ButtonOptions) element->ButtonOptions->SetActive(false);
        if (element->ButtonForce) element->ButtonForce->SetActive(true);
        if (element->ForceBtn) element->ForceBtn->OnClick.AddListener(open);
    }
    _call->Done = true;
}

void OnVersion(const std::shared_ptr<Call>& _call, const std::string& _reply) {
    auto decoded = json::Decode<VersionDataInfo>(_reply);
    // A reply that cannot be decoded is handled as a default VersionDataInfo, not as an error.
    const VersionDataInfo info = decoded ? decoded.Value() : VersionDataInfo{};
    const int build = info.data.build;
    device::KeyValueTable* store = Helper::AppStore();
    // Without a store the local build counts as 0, so any positive build is newer.
    const std::int64_t local = store ? store->GetInt("BuildVersion") : 0;
    const bool newer = build > local;
    // Told before the window is decided on, so the caller learns of a newer build even when the
    // window is skipped or was not asked for.
    if (_call->Callback) _call->Callback(newer);
    // With "Ignore" at 12 and _isIgnore set, a reply with build 12 shows nothing, while build 13
    // opens the window again.
    const bool skipped = _call->IsIgnore && store && store->GetInt("Ignore") == build;
    if (!newer || build == 0 || !_call->DisplayWindow || skipped) {
        _call->Done = true;
        return;
    }
    ShowWindow(_call, info.data);
}

} // namespace

void GetVersionHelper::GetVersion(bool _isIgnore, bool _displayWindow, std::function<void(bool)> _hasNewVersionCallback) {
    Calls().remove_if([](const std::shared_ptr<Call>& _call) { return _call->Done; });
    auto call = std::make_shared<Call>();
    call->IsIgnore = _isIgnore;
    call->DisplayWindow = _displayWindow;
    call->Callback = std::move(_hasNewVersionCallback);
    call->Analysis = std::make_unique<Networking::Runtime::Analysis::ButtonEventAnalysis>();
    // The context owns the request and the request owns these callbacks; a shared pointer in them
    // would form a cycle that never frees either.
    std::weak_ptr<Call> weak = call;
    call->Request = std::make_unique<Networking::Runtime::ClientRequest::GetVersionRequest>(
        [weak](const std::string& _reply) {
            if (auto held = weak.lock()) OnVersion(held, _reply);
        },
        [weak](const std::string&, Networking::Runtime::ClientRequest::RequestState) {
            engine::Log::Error("Can not found new version.");
            if (auto held = weak.lock()) held->Done = true;
        });
    // The list has to hold the context before this function returns, as the callbacks only hold it
    // weakly and would find nothing when the reply comes.
    Calls().push_back(call);
    call->Request->Execute();
}

int GetVersionHelper::PendingCalls() {
    int pending = 0;
    for (const auto& call : Calls()) pending += call->Done ? 0 : 1;
    return pending;
}

} // namespace UI::RuntimeUI
