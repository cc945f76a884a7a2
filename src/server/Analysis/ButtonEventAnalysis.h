#pragma once
// ButtonEventAnalysis: reports user actions to the analytics endpoint (the "AnalyticsUrl"
// setting, path "/api/behavior"), one URL-encoded form POST per call, carrying the
// stored "passport" header (empty before sign-in). Fire-and-forget: nothing is logged,
// queued or retried, and the reply is ignored; an address the client cannot send to
// (unset, relative) drops the events with one error line per address, and nothing
// throws at the caller. One per page that reports events.
// Threading: main thread. The HTTP client keeps each post alive while it is in flight, so
// the object may go at any time.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace Networking::Runtime::Analysis {

class ButtonEventAnalysis {
public:
    static constexpr std::string_view PlatformKey = "platform";
    static constexpr std::string_view DeviceKey = "device";
    static constexpr std::string_view EventKey = "event";
    static constexpr std::string_view EventValue = "event_value";
    static constexpr std::string_view Passport = "passport";
    static constexpr std::string_view ProjectId = "project_id";

    // The endpoint's full URL, read from the settings at each call.
    static std::string Gateway();

    // Event names to values, sent in the order given.
    using EventBatch = std::vector<std::pair<std::string, std::string>>;

    // Takes the platform name and the unique identifier from the current device profile
    // (engine::PreconditionError when no device is installed).
    ButtonEventAnalysis();

    // Form: platform, device, event, event_value, project_id.
    void SendData(const std::string& _eventKey, const std::string& _eventValue, const std::string& _projectId);
    // Form: platform, device, then "event" and "event_value" per entry; no project_id.
    void SendDataBatch(const EventBatch& _eventBatch);

private:
    std::string platform;  // "Android", "IPhonePlayer", ... as the engine spells it
    std::string device;    // the device's unique identifier (the one sign-in sends)
};

} // namespace Networking::Runtime::Analysis
