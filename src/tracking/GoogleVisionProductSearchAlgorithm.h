#pragma once
// GoogleVisionProductSearchAlgorithm: the vision service's product search. SendRequest builds
// the request record and its JSON text on the caller's thread (one request, feature
// "PRODUCT_SEARCH" with at most 3 results, category "toys", the configured product set), then
// posts it from a worker of the engine's pool and gives back the raw reply text (nullopt for a
// reply without a body); the task completes on the main thread. Transport errors and HTTP error
// statuses fail the task with ProductSearchError. Gateway (GoogleVisionUrl with the API key in
// "key") and ProductSet come from the settings; Gateway carries the key, so it is never logged.
// Pause and resume are not supported. Create and call on the main thread.
#include <optional>
#include <stdexcept>
#include <string>

#include "backends/GoogleVision_ProductSearchParamaters.h"
#include "platform/engine/Task.h"
#include "tracking/IARAlgorithm.h"

namespace TesselModule::Runtime::Cores::ARAlgorithm {

class ProductSearchError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

class GoogleVisionProductSearchAlgorithm final : public IARAlgorithm<GoogleVisionProductSearchAlgorithm> {
public:
    GoogleVisionProductSearchAlgorithm();

    void Initialize() override;
    GoogleVisionProductSearchAlgorithm* GetAlgorithm() override { return this; }
    void PauseAlgorithm() override;
    void ResumeAlgorithm() override;
    void Dispose() override {}
    bool IsSupported() override { return true; }

    engine::Task<std::optional<std::string>> SendRequest(std::string _imageBase64);

    const std::string Gateway;
    const std::string ProductSet;

    const SQLModule::Runtime::GoogleVision_ProductSearchParamaters& GetSearchParamaters() const { return searchParamaters; }

private:
    SQLModule::Runtime::GoogleVision_ProductSearchParamaters searchParamaters;
};

} // namespace TesselModule::Runtime::Cores::ARAlgorithm
