#pragma once
// ImageTrackInfo: the state record of image-tracking reports (one record, reused).
#include <cstdint>
#include <string>

namespace TesselModule::Runtime::Cores::ARAlgorithm {

enum class ImageTrackStates : int32_t { Found = 0, Lost = 1 };

class ImageTrackInfo {
public:
    ImageTrackStates ImageTrackStatesInfo = ImageTrackStates::Found;
    std::string TrackedImageName;
};

} // namespace TesselModule::Runtime::Cores::ARAlgorithm
