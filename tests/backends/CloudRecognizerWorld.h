#pragma once
// The tracking world plus a loopback cloud service and real camera frames: the rig's camera
// grabbed through AccessingCameraFrameAlgorithm (needs a graphics device; tests skip without).
#include <memory>
#include <string>

#include "CloudServiceStub.h"
#include "platform/engine/Log.h"
#include "platform/render/GraphicsDevice.h"
#include "tracking/AccessingCameraFrameAlgorithm.h"
#include "tracking/support/TrackingWorld.h"

namespace tessel_test {

class CloudRecognizerWorld : public TrackingWorldTest {
protected:
    // The grabber's latest full frame, or null when none came (the test fails then).
    render::Texture* CameraFrame() {
        Grab();
        return grabber ? grabber->GetFrameTexture() : nullptr;
    }
    // The grabber's latest crop as base64 JPEG, empty when none came.
    std::string CameraFrameBase64() {
        Grab();
        return grabber && grabber->GetFrameBase64() ? *grabber->GetFrameBase64() : std::string();
    }
    static bool GraphicsAvailable() { return static_cast<bool>(render::GraphicsDevice::CheckAvailable()); }

    // No log line holds _secret.
    void ExpectNotLogged(const std::string& _secret) const {
        for (const engine::LogEntry& entry : log.Entries())
            EXPECT_EQ(entry.Text.find(_secret), std::string::npos) << entry.Text;
    }

    void TearDown() override {
        if (grabber) grabber->Dispose();
        grabber.reset();
        TrackingWorldTest::TearDown();
    }

    CloudServiceStub stub;

private:
    void Grab() {
        if (!grabber) {
            grabber = std::make_unique<TesselModule::Runtime::Cores::ARAlgorithm::AccessingCameraFrameAlgorithm>(
                Rig().CameraManager.Get(), glm::vec4(0.f, 0.f, 1.f, 1.f));
            grabber->Initialize();
        }
        StepUntil([&] { return grabber->GetFrameBase64().has_value(); }, 240);
    }

    std::unique_ptr<TesselModule::Runtime::Cores::ARAlgorithm::AccessingCameraFrameAlgorithm> grabber;
};

} // namespace tessel_test
