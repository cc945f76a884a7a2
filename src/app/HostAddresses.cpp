/*
 * Sends a running experience script one event with the server's page and socket addresses. Update
 * finds the current script host, compares its domain with the last one told, and only for a new
 * domain builds the text with EventText and delivers it.
 */
#include "app/HostAddresses.h"

#include <exception>

#include <nlohmann/json.hpp>

#include "platform/engine/Log.h"
#include "platform/settings/Settings.h"
#include "scripting/TesselHook.h"
#include "tracking/ARAlgorithmFactory.h"

namespace app {

using Factory = TesselModule::Runtime::Cores::ARAlgorithm::ARAlgorithmFactory;

void HostAddresses::DescribeType(engine::TypeBuilder<HostAddresses>&) {}

std::string HostAddresses::EventText() {
    const settings::Settings& settings = settings::Settings::Current();
    const std::string page = settings.Get("BasePageUrl"), socket = settings.Get("WebSocketUrl");
    if (page.empty() || socket.empty()) return {};
    return nlohmann::json{{"type", "showcase"}, {"page", page + "/pages/hello"}, {"socket", socket}}.dump();
}

void HostAddresses::Update() {
    auto& hook = Factory::GetAlgorithmFactory().tesselHook;
    if (!hook || !hook->IsInitialized() || !hook->GetAppDomain()) return;
    const std::shared_ptr<script::ScriptDomain>& domain = hook->GetAppDomain();
    // An expired domain locks to null and so differs from the live one checked above; a restarted
    // script is therefore told again.
    if (told.lock() == domain) return;
    // Marked before sending, so a missing setting or a throwing script is not retried on every
    // update.
    told = domain;
    const std::string event = EventText();
    if (event.empty()) return;
    engine::Log::Info("Viewer: the server's addresses sent to " + hook->GetDomainName());
    try {
        hook->OnEvent(nullptr, event);
    } catch (const std::exception& _error) {
        engine::Log::Error("Viewer: the experience failed on the server's addresses: " + std::string(_error.what()));
    }
}

} // namespace app
