#pragma once
// The tracking fixture plus what the picture tests need: a reference library packed from the
// living room's own pictures (loaded through the catalog, as experiences get theirs), and
// aiming the phone at a picture of the world or away from all of them.
#include <map>
#include <set>
#include <string>
#include <vector>

#include "platform/catalog/ReferenceImageLibrary.h"
#include "platform/xr/XRSimulation.h"
#include "tracking/support/TrackingWorld.h"

namespace tessel_test {

// A content template for experiences on a picture: "Experience" with a child "Model".
inline constexpr const char* kExperienceTemplate =
    R"({"format": "tessel-template", "version": 1, "root": {"name": "Experience", "children": [{"name": "Model"}]}})";

class ImageTrackingWorld : public TrackingWorldTest {
protected:
    // The names of the world's pictures in file order (the living room has three).
    std::vector<std::string> WorldPictureNames() const;

    // A library of the named world pictures, in that order, with their textures and widths;
    // the names in _withoutTexture get a null texture; catalog key _key (default: a new one per
    // library). Null when the load failed.
    engine::Ref<catalog::ReferenceImageLibrary> PackLibrary(const std::vector<std::string>& _names,
                                                            const std::set<std::string>& _withoutTexture = {},
                                                            std::string _key = {});

    // The phone _distance metres in front of the picture, looking at its centre.
    void AimAt(const std::string& _picture, float _distance = 0.8f);
    // The phone turned away from the wall: no picture in view.
    void AimAway();
    glm::vec3 PicturePosition(const std::string& _picture) const;

    void TearDown() override;

    std::vector<catalog::AnyOperationHandle> libraryLoads;  // released in TearDown unless a test did

private:
    int libraries = 0;
};

} // namespace tessel_test
