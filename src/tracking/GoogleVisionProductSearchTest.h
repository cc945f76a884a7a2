#pragma once
// GoogleVisionProductSearchTest: a scene component that runs the product search once when it
// starts and logs the reply text ("Product search reply: <text>"), or the failure as an error.
// The picture is ImageBase64 (set in the scene); when that is empty, the bytes of the picture
// file named by the setting GoogleVisionTestImage, base64-encoded.
#include <memory>
#include <string>

#include "platform/engine/Behaviour.h"
#include "platform/engine/ComponentRegistry.h"
#include "platform/engine/Task.h"
#include "tracking/GoogleVisionProductSearchAlgorithm.h"

namespace TesselModule::Test {

class GoogleVisionProductSearchTest : public engine::Behaviour {
    TESSEL_COMPONENT(GoogleVisionProductSearchTest)
public:
    ~GoogleVisionProductSearchTest() override;

    std::string ImageBase64;

    void Start() override;

    // Done once the reply (or the failure) was logged; an empty task before Start.
    const engine::Task<>& GetSearch() const { return search; }
    Runtime::Cores::ARAlgorithm::GoogleVisionProductSearchAlgorithm* GetAlgorithm() const { return tmp_Algorithm.get(); }

private:
    engine::Task<> RunSearch();

    std::unique_ptr<Runtime::Cores::ARAlgorithm::GoogleVisionProductSearchAlgorithm> tmp_Algorithm;
    engine::Task<> search;
    std::shared_ptr<bool> alive = std::make_shared<bool>(true);  // the component outlived by its search
};

} // namespace TesselModule::Test
