/*
 * Asks for the advertisement data of one position and passes the decoded record on. The
 * constructor builds the URL, creates the runner and sends at once; a successful reply goes
 * through GotDataCallback, while failures go straight from the runner to the caller's failure
 * callback.
 */
#include "server/ClientRequest/GetRecommendOrSquareData.h"

#include <array>
#include <utility>

#include "platform/engine/Log.h"
#include "platform/json/Codec.h"
#include "server/ClientRequest/Gateway.h"
#include "server/detail/DeviceAccess.h"

namespace Networking::Runtime::ClientRequest {

namespace {

// The order must follow the values of Category, since PositionName uses them as the index.
constexpr std::array<std::string_view, 2> kPositionNames = {"camera", "ar_square"};

} // namespace

std::string GetRecommendOrSquareData::PositionName(Category _category)
{
    const auto index = static_cast<int>(_category);
    if (index >= 0 && index < static_cast<int>(kPositionNames.size()))
        return std::string(kPositionNames[static_cast<size_t>(index)]);
    return std::to_string(index);
}

GetRecommendOrSquareData::GetRecommendOrSquareData(GotData _gotData, Category _category, FailedCallback _failed)
    : gotData(std::move(_gotData))
{
    const std::string url = Gateway::GetAdUrl() + "?lang=" +
                            Networking::detail::ReadStored(Networking::detail::LanguageKey, "GetRecommendOrSquareData") +
                            "&position=" + PositionName(_category);
    // Capturing this works because this object owns the runner, whose destruction cuts off its
    // callbacks. adRequest is assigned before the send, so GotDataCallback can read the URL from
    // it.
    adRequest = std::make_unique<GeneralServerRequest>(
        url, [this](const std::string& _responseText) { GotDataCallback(_responseText); }, std::move(_failed));
    IWebRequest& request = *adRequest;
    request.SendRequest(http::Method::Get, std::nullopt);
}

void GetRecommendOrSquareData::GotDataCallback(const std::string& _responseText)
{
    auto decoded = json::Decode<UI::RuntimeUI::Data::AdData>(_responseText);
    if (!decoded) {
        engine::Log::Error("GetRecommendOrSquareData: the reply of " + adRequest->HttpRequest->GetUrl() +
                           " does not decode: " + decoded.Error());
        return;
    }
    // A copy: the receiver may destroy this object.
    if (const GotData receiver = gotData) receiver(decoded.Value());
}

} // namespace Networking::Runtime::ClientRequest
