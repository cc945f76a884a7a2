/*
 * Builds real reference libraries from the pictures hanging in the simulated world and places the
 * phone relative to them. Picture data is read from the simulation's current world at each call,
 * so aiming and positions follow a reloaded world. Packing writes a package and a catalog to disk,
 * then loads the library through that catalog while stepping frames; the load handles gathered on
 * the way are released at teardown.
 */
#include "ImageTrackingWorld.h"

#include <cmath>
#include <cstdio>

#include <glm/gtc/quaternion.hpp>

#include "platform/catalog/CatalogTestSupport.h"
#include "platform/render/ImageCodec.h"

namespace tessel_test {

namespace {

// Throws on an unknown name, so a misspelt picture stops the test at once. The reference points
// into the simulation's world; don't keep it across a world reload.
const xr::WorldPicture& FindWorldPicture(const std::string& _name) {
    const xr::WorldPicture* picture = xr::XRSimulation::Current().GetWorld().FindPicture(_name);
    if (!picture) throw engine::PreconditionError("the world has no picture " + _name);
    return *picture;
}

} // namespace

void ImageTrackingWorld::TearDown() {
    // Runs before the base teardown, and skips handles a test has already released.
    for (auto& load : libraryLoads)
        if (load.IsValid() && !load.IsReleased()) load.Release();
    libraryLoads.clear();
    TrackingWorldTest::TearDown();
}

std::vector<std::string> ImageTrackingWorld::WorldPictureNames() const {
    std::vector<std::string> names;
    for (const xr::WorldPicture& picture : xr::XRSimulation::Current().GetWorld().Pictures) names.push_back(picture.Name);
    return names;
}

engine::Ref<catalog::ReferenceImageLibrary> ImageTrackingWorld::PackLibrary(const std::vector<std::string>& _names,
                                                                            const std::set<std::string>& _withoutTexture,
                                                                            std::string _key) {
    // The counter rises even when a key is passed in, so packing twice in one test never shares a
    // folder: pictures1, then pictures2.
    const std::string name = "pictures" + std::to_string(++libraries);
    const auto folder = dir / name;
    std::vector<catalog::PackageFile> files;
    std::string images;
    int index = 0;
    for (const std::string& picture : _names) {
        const xr::WorldPicture& source = FindWorldPicture(picture);
        char guid[33];
        // 32 hex digits plus the terminator fill the buffer; the first picture gets 31 zeros and a
        // 1.
        std::snprintf(guid, sizeof guid, "%032x", ++index);
        std::string texture = "null";
        if (!_withoutTexture.contains(picture)) {
            auto png = render::ImageCodec::EncodePng(*source.Texture);
            EXPECT_TRUE(png) << png.Error();
            // gtest's ASSERT macros need a void function, hence EXPECT followed by a null return
            // here and below.
            if (!png) return {};
            files.push_back({"images/" + picture + ".png", png.Value()});
            texture = "\"images/" + picture + ".png\"";
        }
        if (!images.empty()) images += ", ";
        images += R"({"name": ")" + picture + R"(", "guid": ")" + guid + R"(", "texture": )" + texture +
                  R"(, "width": )" + std::to_string(source.Width) + "}";
    }
    // With no names this writes an empty images array, which gives a library without pictures
    // rather than a failure.
    files.push_back(catalog::PackageFile::FromText("library.json", R"({"images": [)" + images + "]}"));

    catalog::CatalogDocument document;
    const std::string key = _key.empty() ? "ReferenceImageLibrary" + std::to_string(libraries) : std::move(_key);
    document.Assets.push_back({key, std::string(catalog::ReferenceImageLibrary::TypeName), name, "library.json"});
    document.Packages = {BuildPackage(folder, name, std::move(files))};
    auto added = catalogs.AddLocalCatalog(WriteCatalog(folder / "catalog.json", document));
    EXPECT_TRUE(added) << added.Error();
    if (!added) return {};

    auto load = catalogs.LoadAssetAsync<catalog::ReferenceImageLibrary>(key);
    // Stored before the wait, so teardown also releases a load that fails.
    libraryLoads.push_back(load);
    EXPECT_TRUE(StepUntil([&] { return load.IsDone(); })) << "the library load never finished";
    if (load.Status() != catalog::OperationStatus::Succeeded) {
        ADD_FAILURE() << "the library load failed: " << load.OperationException();
        return {};
    }
    return load.Result();
}

glm::vec3 ImageTrackingWorld::PicturePosition(const std::string& _picture) const {
    return FindWorldPicture(_picture).Pose.Position;
}

void ImageTrackingWorld::AimAt(const std::string& _picture, float _distance) {
    const xr::WorldPicture& picture = FindWorldPicture(_picture);
    // A picture's face points along its local +Y axis.
    const glm::vec3 normal = picture.Pose.Rotation * glm::vec3(0.f, 1.f, 0.f);
    const glm::vec3 look = -normal;
    // For a normal of (0, 0, -1) the look is (0, 0, 1), giving yaw 0 and pitch 0.
    const float yaw = glm::degrees(std::atan2(look.x, look.z));
    const float pitch = glm::degrees(std::asin(-look.y));
    PointPhone(picture.Pose.Position + normal * _distance, {pitch, yaw, 0.f});
}

void ImageTrackingWorld::AimAway() {
    // Back to the wall the pictures hang on: look the other way from the first picture.
    const xr::WorldPicture& picture = xr::XRSimulation::Current().GetWorld().Pictures.front();
    const glm::vec3 normal = picture.Pose.Rotation * glm::vec3(0.f, 1.f, 0.f);
    // Yaw follows the normal itself, not its reverse: (0, 0, -1) gives 180 degrees.
    const float yaw = glm::degrees(std::atan2(normal.x, normal.z));
    PointPhone(picture.Pose.Position + normal * 1.0f, {0.f, yaw, 0.f});
}

} // namespace tessel_test
