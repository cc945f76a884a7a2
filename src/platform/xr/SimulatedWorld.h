#pragma once
// xr::SimulatedWorld: the real surroundings the simulated phone sees, read from a world file
// (format in docs/formats.md, "Simulated worlds"). Coordinates are session space: metres,
// Y up, +Z forward, as the engine. A plane lies in its local XZ plane with its face normal
// along local +Y; a picture likewise (its texture's top edge toward local +Z).
// A plain value, loaded once; textures are decoded at load and owned by the world.
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <glm/glm.hpp>

#include "platform/engine/Result.h"
#include "platform/render/Texture.h"
#include "platform/xr/XRTypes.h"

namespace xr {

enum class PlaneAlignment : int32_t { HorizontalUp = 1, HorizontalDown = 2, Vertical = 3 };

struct WorldPlane {
    std::string Id;                  // unique in the world
    PlaneAlignment Alignment = PlaneAlignment::HorizontalUp;
    xr::Pose Pose;                   // session space
    std::vector<glm::vec2> Polygon;  // convex, counter-clockwise seen from +Y, local x and z
    glm::vec4 Color{0.6f, 0.5f, 0.4f, 1.f};  // how the sensor sees it (tints the texture)
    std::string TexturePath;         // optional, relative to the world file
    std::shared_ptr<render::Texture> Texture;  // stretched over the polygon's bounds; null without one
};

struct WorldPicture {
    std::string Name;                 // unique in the world
    std::string TexturePath;          // as written in the file (relative to it)
    std::shared_ptr<render::Texture> Texture;  // decoded, RGBA32
    float Width = 0.f;                // metres; height follows the texture's aspect
    xr::Pose Pose;
    float Height() const;             // Width * texture height / texture width
};

// A box in the room (a cupboard, a board held up): drawn by the sensor and hiding what is
// behind it. Centred on its pose; Size is the full extent along local x, y and z.
struct WorldOccluder {
    std::string Name;                 // unique among the occluders
    xr::Pose Pose;
    glm::vec3 Size{1.f};              // metres, each > 0
    glm::vec4 Color{1.f};             // tint (white under a texture)
    std::string TexturePath;          // optional, relative to the world file; on every face
    std::shared_ptr<render::Texture> Texture;  // decoded, RGBA32; null without one
};

struct SensorSettings {
    int ImageWidth = 640;             // CPU image and sensor target size, pixels
    int ImageHeight = 480;
    float VerticalFieldOfView = 60.f; // degrees
    float NearRange = 0.1f;           // metres: closer surfaces are not detected
    float FarRange = 5.f;             // metres: farther surfaces are not detected
};

struct MotionKeyframe {
    double Time = 0.0;                // seconds from the start of the trajectory
    xr::Pose Pose;
};

struct SimulatedWorld {
    std::string Name;
    std::vector<WorldPlane> Planes;
    std::vector<WorldPicture> Pictures;
    std::vector<WorldOccluder> Occluders;
    std::vector<glm::vec3> FeaturePoints;
    glm::vec4 AmbientColor{1.f};      // tint of everything the sensor sees
    glm::vec4 BackgroundColor{0.55f, 0.58f, 0.62f, 1.f};  // what is seen where nothing is
    float Light = 1.f;                // 0 (dark) .. 1: scales everything the sensor sees
    SensorSettings Sensor;
    Pose StartPose;                   // the device pose before any motion
    std::vector<MotionKeyframe> Motion;  // optional trajectory, played by DeviceMotion

    // _source names the text in messages. Picture textures are read relative to _baseDir.
    static engine::Result<SimulatedWorld> Parse(std::string_view _text, const std::filesystem::path& _baseDir,
                                                std::string_view _source = "world");
    static engine::Result<SimulatedWorld> Load(const std::filesystem::path& _path);

    const WorldPlane* FindPlane(std::string_view _id) const;
    const WorldPicture* FindPicture(std::string_view _name) const;
    const WorldOccluder* FindOccluder(std::string_view _name) const;
    // AmbientColor dimmed by Light (alpha kept): the tint the sensor's visuals are drawn with.
    glm::vec4 LitTint() const { return glm::vec4(glm::vec3(AmbientColor) * Light, AmbientColor.a); }
};

} // namespace xr
