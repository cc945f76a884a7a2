#pragma once
// The experience configuration document: how an experience wants to be run. Plain data,
// decoded with the field-by-name JSON codec (json::Decode<ARProperty>) from the package's
// text asset named after the project followed by "Property".
#include <cstdint>
#include <string>

#include <glm/vec3.hpp>

#include "platform/json/Record.h"
#include "platform/xr/PlaneDetectionMode.h"

namespace TesselModule::Runtime::Cores::Commom {

// Tracking mode of an experience. Values outside the table are kept as decoded; the
// algorithm factory refuses them.
enum class TrackerType : uint32_t {
    Freeplaceslam = 0,
    Focusslam = 1,
    ImageRecognize = 2,
    ImageTracking = 3,
    Gyro = 4,
    Fixed = 5,
    Only3D = 6,
};

// What happens to image-anchored content when its image is lost.
enum class ImageLostMode : int32_t { Hiding = 0, Destroy = 1, OnScreen = 2, Custom = 3 };

struct ARProperty {
    Commom::TrackerType TrackerType = Commom::TrackerType::Freeplaceslam;
    xr::PlaneDetectionMode PlaneDetectionMode = xr::PlaneDetectionMode::Horizontal;
    std::string MainEntry;
    std::string DomainName;
    bool MultiplePlacement = false;  // carried; nothing reads it
    bool HasRuntimeScripts = false;
    bool PlaneVisualizer = false;
    bool PointCloudVisualizer = false;
    std::string CustomPointCloudVisualizerName;
    std::string CustomPlaneVisualizerName;
    bool AutoPlacementOfEnvironmentProbe = false;  // carried; nothing reads it
    glm::vec3 OnScreenPositionOffset{0.f};
    Commom::ImageLostMode ImageLostMode = Commom::ImageLostMode::Hiding;
    bool EnvironmentProbe = false;  // carried; nothing reads it
    bool LightEstimation = false;   // carried; nothing reads it
    bool CoachingOverlay = false;   // carried; nothing reads it
};
TESSEL_JSON_RECORD(ARProperty, TrackerType, PlaneDetectionMode, MainEntry, DomainName, MultiplePlacement,
                   HasRuntimeScripts, PlaneVisualizer, PointCloudVisualizer, CustomPointCloudVisualizerName,
                   CustomPlaneVisualizerName, AutoPlacementOfEnvironmentProbe, OnScreenPositionOffset, ImageLostMode,
                   EnvironmentProbe, LightEstimation, CoachingOverlay)

} // namespace TesselModule::Runtime::Cores::Commom
