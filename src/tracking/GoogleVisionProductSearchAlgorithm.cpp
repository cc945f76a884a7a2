/*
 * Sends one picture to the product search and returns the reply text undecoded. SendRequest fills
 * the shared searchParamaters record, encodes it, prepares the HTTP transfer and awaits it on a
 * worker. Initialize just empties that record.
 */
#include "tracking/GoogleVisionProductSearchAlgorithm.h"

#include <functional>
#include <utility>

#include "platform/engine/Engine.h"
#include "platform/engine/Errors.h"
#include "platform/engine/WorkerPool.h"
#include "platform/net/HttpClient.h"
#include "tracking/CloudRecognizeSettings.h"

namespace TesselModule::Runtime::Cores::ARAlgorithm {

using namespace SQLModule::Runtime;

// Both values are const and read once here, so changed settings need a new object; the timeout is
// read for each request instead.
GoogleVisionProductSearchAlgorithm::GoogleVisionProductSearchAlgorithm()
    : Gateway(CloudRecognizeSettings::GoogleVisionGateway()), ProductSet(CloudRecognizeSettings::GoogleVisionProductSet()) {}

void GoogleVisionProductSearchAlgorithm::Initialize() { searchParamaters = {}; }

void GoogleVisionProductSearchAlgorithm::PauseAlgorithm() {
    throw engine::NotImplementedError("GoogleVisionProductSearchAlgorithm cannot be paused");
}

void GoogleVisionProductSearchAlgorithm::ResumeAlgorithm() {
    throw engine::NotImplementedError("GoogleVisionProductSearchAlgorithm cannot be resumed");
}

engine::Task<std::optional<std::string>> GoogleVisionProductSearchAlgorithm::SendRequest(std::string _imageBase64) {
    RequestsItem item;
    item.image.content = std::move(_imageBase64);
    item.imageContext.productSearchParams.productSet = ProductSet;
    item.imageContext.productSearchParams.productCategories = {"toys"};
    item.features = {FeaturesItem{"PRODUCT_SEARCH", 3}};
    // Replaces the request of the previous call, so GetSearchParamaters shows the latest one,
    // picture included.
    searchParamaters.requests = {std::move(item)};
    std::string body = EncodeSearchParamaters(searchParamaters);

    auto request = http::Request::Create(http::Method::Post, Gateway);
    request->SetRawBody(std::move(body), "application/json; charset=UTF-8");
    if (const double timeout = CloudRecognizeSettings::GoogleVisionTimeout(); timeout > 0.0) request->SetTimeout(timeout);
    // From here on the coroutine uses its own locals and no member, so the transfer does not
    // depend on this object.
    std::function<http::WebResult()> transfer = http::Client::Current().PrepareBlocking(*request);
    http::WebResult result = co_await engine::RunOnWorker(engine::Engine::Current().GetWorkers(), std::move(transfer));
    if (!result.Ok()) throw ProductSearchError(result.Error);
    // An empty body becomes nullopt, which tells it apart from a reply with text.
    if (result.Body.empty()) co_return std::nullopt;
    co_return std::move(result.Body);
}

} // namespace TesselModule::Runtime::Cores::ARAlgorithm
