#pragma once
// Shared set-up of the camera and image-tracking tests: a stepped engine, a small simulated
// phone whose capabilities a test chooses, and small worlds built in code.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <chrono>
#include <unistd.h>

#include <glm/gtc/quaternion.hpp>

#include "XRPhoneTest.h"
#include "platform/device/Device.h"
#include "platform/engine/Engine.h"
#include "platform/engine/Log.h"
#include "platform/render/GraphicsDevice.h"
#include "platform/render/ImageCodec.h"
#include "platform/render/Texture.h"
#include "platform/xr/SimulatedWorld.h"

namespace tessel_test {

class XRCameraTest : public XRPhoneTest {
protected:
    // Steps frames until _done says so (worker results arrive in real time); false if never.
    template <class F>
    bool StepUntil(F&& _done) {
        for (int i = 0; i < 5000 && !_done(); ++i) {
            engine.Step();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return _done();
    }

    // Empty string when pixels can be drawn, else the device's reason.
    static std::string GpuUnavailable() {
        auto available = render::GraphicsDevice::CheckAvailable();
        return available ? std::string() : std::string(available.Error());
    }

    // poster and flyer of samples/pictures, or a path under samples/ ("worlds/pictures/calendar.png").
    static std::shared_ptr<render::Texture> LoadSamplePicture(const std::string& _name) {
        const std::filesystem::path samples = std::filesystem::path(TESSEL_SOURCE_DIR_FOR_TESTS) / "samples";
        const std::filesystem::path path =
            _name.find('/') != std::string::npos ? samples / _name : samples / "pictures" / (_name + ".png");
        std::ifstream in(path, std::ios::binary);
        const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        auto decoded = render::ImageCodec::DecodePng(bytes);
        EXPECT_TRUE(decoded) << path << ": " << (decoded ? "" : decoded.Error());
        if (!decoded) return nullptr;
        return std::shared_ptr<render::Texture>(std::move(decoded).Value());
    }

    // Four solid quadrants, bottom-up rows: bottom-left, bottom-right, top-left, top-right.
    static std::shared_ptr<render::Texture> Quadrants(int _size, render::Color32 _bottomLeft, render::Color32 _bottomRight,
                                                      render::Color32 _topLeft, render::Color32 _topRight) {
        std::shared_ptr<render::Texture> texture = render::Texture::Create(_size, _size);
        for (int y = 0; y < _size; ++y)
            for (int x = 0; x < _size; ++x) {
                const bool right = x >= _size / 2, top = y >= _size / 2;
                texture->SetPixel(x, y, top ? (right ? _topRight : _topLeft) : (right ? _bottomRight : _bottomLeft));
            }
        texture->Apply();
        return texture;
    }

    // A picture standing upright _distance metres in front of the session origin, facing -Z
    // (towards a device at the origin looking along +Z).
    static xr::WorldPicture UprightPicture(std::string _name, std::shared_ptr<render::Texture> _texture, float _width,
                                           glm::vec3 _position) {
        xr::WorldPicture picture;
        picture.Name = std::move(_name);
        picture.Texture = std::move(_texture);
        picture.Width = _width;
        picture.Pose.Position = _position;
        picture.Pose.Rotation = glm::angleAxis(glm::radians(-90.f), glm::vec3(1.f, 0.f, 0.f));
        return picture;
    }

    static xr::Pose LookingFrom(glm::vec3 _position, float _yawDegrees = 0.f, float _pitchDegrees = 0.f) {
        xr::Pose pose;
        pose.Position = _position;
        pose.Rotation = glm::angleAxis(glm::radians(_yawDegrees), glm::vec3(0.f, 1.f, 0.f)) *
                        glm::angleAxis(glm::radians(_pitchDegrees), glm::vec3(1.f, 0.f, 0.f));
        return pose;
    }

};

#define SKIP_WITHOUT_GPU()                                                          \
    do {                                                                            \
        if (const std::string reason = GpuUnavailable(); !reason.empty()) GTEST_SKIP() << reason; \
    } while (false)

} // namespace tessel_test

namespace render {
inline std::ostream& operator<<(std::ostream& _out, const Color32& _c) {
    return _out << "(" << int(_c.r) << ", " << int(_c.g) << ", " << int(_c.b) << ", " << int(_c.a) << ")";
}
} // namespace render
