/*
 * Decodes JSON texts into the experience's settings and the picture library's description, and
 * compares the resulting fields with expected values. The settings are tried with nothing given,
 * with a full document and with input that must be refused; the description is tried once. Each
 * successful case asserts Ok() before it takes Value(), so a decoding error ends the test with its
 * message. The tests share no state and can run in any order.
 */
#include <gtest/gtest.h>

#include "platform/json/Codec.h"
#include "runtime/ARExperienceDetail.h"
#include "runtime/ARProperty.h"

namespace {

using namespace TesselModule::Runtime::Cores::Commom;

TEST(ARPropertyTest, AnEmptyDocumentGivesTheDefaults) {
    // An empty object is valid input: a member that is absent is no error and leaves its field at
    // the default.
    auto decoded = json::Decode<ARProperty>("{}");
    ASSERT_TRUE(decoded.Ok()) << decoded.Error();
    const ARProperty& p = decoded.Value();
    EXPECT_EQ(p.TrackerType, TrackerType::Freeplaceslam);
    EXPECT_EQ(p.PlaneDetectionMode, xr::PlaneDetectionMode::Horizontal);
    EXPECT_EQ(p.ImageLostMode, ImageLostMode::Hiding);
    // The flags are joined with ||, so a single one that defaults to true fails the line.
    EXPECT_FALSE(p.HasRuntimeScripts || p.PlaneVisualizer || p.PointCloudVisualizer || p.MultiplePlacement ||
                 p.AutoPlacementOfEnvironmentProbe || p.EnvironmentProbe || p.LightEstimation || p.CoachingOverlay);
    EXPECT_TRUE(p.MainEntry.empty() && p.DomainName.empty() && p.CustomPlaneVisualizerName.empty() &&
                p.CustomPointCloudVisualizerName.empty());
    EXPECT_EQ(p.OnScreenPositionOffset, glm::vec3(0.f));
}

TEST(ARPropertyTest, AFullDocumentDecodesEveryFieldAndKeepsUnknownModes) {
    // The document also holds a member named "Unknown" with an array in it; decoding must still
    // succeed, so extra members are tolerated.
    auto decoded = json::Decode<ARProperty>(R"({
        "TrackerType": 7, "PlaneDetectionMode": 3, "MainEntry": "Main", "DomainName": "Castle.Scripts",
        "HasRuntimeScripts": true, "PlaneVisualizer": true, "CustomPlaneVisualizerName": "GridPlane",
        "OnScreenPositionOffset": {"x": 0, "y": -0.2}, "ImageLostMode": 2,
        "LightEstimation": true, "CoachingOverlay": true, "MultiplePlacement": true,
        "AutoPlacementOfEnvironmentProbe": true, "EnvironmentProbe": true, "Unknown": [1, 2]})");
    ASSERT_TRUE(decoded.Ok()) << decoded.Error();
    const ARProperty& p = decoded.Value();
    // The number is kept as it came, so a successful decode does not prove that the mode is one
    // the factory accepts.
    EXPECT_EQ(static_cast<uint32_t>(p.TrackerType), 7u) << "the factory, not the decoder, refuses it";
    EXPECT_EQ(p.PlaneDetectionMode, xr::PlaneDetectionMode::Both);
    EXPECT_EQ(p.MainEntry, "Main");
    EXPECT_EQ(p.DomainName, "Castle.Scripts");
    EXPECT_TRUE(p.HasRuntimeScripts);
    EXPECT_TRUE(p.PlaneVisualizer);
    EXPECT_EQ(p.CustomPlaneVisualizerName, "GridPlane");
    // The document gives x and y only, so {"x": 0, "y": -0.2} becomes (0, -0.2, 0).
    EXPECT_EQ(p.OnScreenPositionOffset, glm::vec3(0.f, -0.2f, 0.f)) << "a missing member is 0";
    EXPECT_EQ(p.ImageLostMode, ImageLostMode::OnScreen);
}

TEST(ARPropertyTest, WrongTypesAreDecodingErrors) {
    // Unlike the 7 above, which is kept, a negative mode is refused while decoding.
    EXPECT_FALSE(json::Decode<ARProperty>(R"({"TrackerType": -1})").Ok());
    // A number does not stand in for a flag: 1 is not read as true.
    EXPECT_FALSE(json::Decode<ARProperty>(R"({"HasRuntimeScripts": 1})").Ok());
    EXPECT_FALSE(json::Decode<ARProperty>("not json").Ok());
}

TEST(ARExperienceDetailTest, ThePictureLibraryDescriptionDecodesItsBuildDetails) {
    auto decoded = json::Decode<ARExperienceDetail>(R"({
        "BundleName": "referenceimagelibrary", "AddressableName": ["ReferenceImageLibrary"],
        "AssetsName": ["Assets/Pictures/ReferenceImageLibrary.asset"],
        "BundleDetails": {"m_FileName": "referenceimagelibrary.bundle", "m_Crc": 4294967295,
                          "m_Hash": "0123456789abcdef0123456789abcdef", "m_Dependencies": []}})");
    ASSERT_TRUE(decoded.Ok()) << decoded.Error();
    EXPECT_EQ(decoded.Value().AddressableName.front(), "ReferenceImageLibrary");
    // 4294967295 is the largest unsigned 32-bit value, so a checksum held as a signed 32-bit
    // number could not keep it.
    EXPECT_EQ(decoded.Value().BundleDetails.m_Crc, 4294967295u);
    EXPECT_EQ(decoded.Value().BundleDetails.m_Hash, "0123456789abcdef0123456789abcdef");
}

} // namespace
