/*
 * Turns each reported action, or batch of actions, into one form post that starts with the
 * platform and device fields. Those two values are taken once, at construction, while the address
 * and the passport are read again for each post. Both send methods end in the same step, which
 * checks the address, adds the passport header and sends.
 */
#include "server/Analysis/ButtonEventAnalysis.h"

#include <memory>
#include <optional>

#include "platform/device/Device.h"
#include "platform/engine/Log.h"
#include "platform/net/HttpRequest.h"
#include "platform/net/Url.h"
#include "platform/settings/Settings.h"
#include "server/detail/DeviceAccess.h"

namespace Networking::Runtime::Analysis {

namespace {

std::shared_ptr<http::Request> NewEventPost(const std::string& _platform, const std::string& _device)
{
    auto request = http::Request::Create(http::Method::Post, ButtonEventAnalysis::Gateway());
    request->AddField(std::string(ButtonEventAnalysis::PlatformKey), _platform);
    request->AddField(std::string(ButtonEventAnalysis::DeviceKey), _device);
    return request;
}

// Events are fire-and-forget: an address the client cannot send to (unset, relative) drops
// them, logged once per address rather than thrown at the page that reported the event.
bool CanSendTo(const std::string& _url)
{
    // Remembers only the latest refused address: A, A, B logs twice, but A, B, A logs three times.
    // A sendable address in between does not clear it.
    static std::optional<std::string> refused;  // main thread
    if (http::OriginOf(_url)) return true;
    // An optional without a value differs from every string, so even an empty address is logged
    // the first time.
    if (refused != _url) {
        engine::Log::Error("ButtonEventAnalysis: the analytics address \"" + _url +
                           "\" is not an absolute http or https URL; usage events are dropped");
        refused = _url;
    }
    return false;
}

void SendWithPassport(http::Request& _request)
{
    // Checked first, so a dropped event never looks up the passport.
    if (!CanSendTo(_request.GetUrl())) return;
    _request.SetHeader(std::string(ButtonEventAnalysis::Passport), Networking::detail::PassportHeaderValue("ButtonEventAnalysis"));
    _request.Send();
}

} // namespace

std::string ButtonEventAnalysis::Gateway() { return settings::Settings::Current().Get("AnalyticsUrl"); }

ButtonEventAnalysis::ButtonEventAnalysis()
{
    const device::Device& current = Networking::detail::CurrentDevice("ButtonEventAnalysis");
    platform = std::string(current.PlatformName());
    device = current.DeviceUniqueIdentifier();
}

void ButtonEventAnalysis::SendData(const std::string& _eventKey, const std::string& _eventValue,
                                   const std::string& _projectId)
{
    auto request = NewEventPost(platform, device);
    request->AddField(std::string(EventKey), _eventKey);
    request->AddField(std::string(EventValue), _eventValue);
    request->AddField(std::string(ProjectId), _projectId);
    SendWithPassport(*request);
}

void ButtonEventAnalysis::SendDataBatch(const EventBatch& _eventBatch)
{
    auto request = NewEventPost(platform, device);
    // Keys repeat, so a value belongs to its event by position alone: (a, 1), (b, 2) becomes
    // event=a, event_value=1, event=b, event_value=2. An empty batch still posts platform and
    // device.
    for (const auto& [event, value] : _eventBatch) {
        request->AddField(std::string(EventKey), event);
        request->AddField(std::string(EventValue), value);
    }
    SendWithPassport(*request);
}

} // namespace Networking::Runtime::Analysis
