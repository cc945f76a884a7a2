// Finding pictures in camera images: which picture, its pose against the truth, and the
// views where it must not be found (too oblique, covered, dark, not in the library).
#include <gtest/gtest.h>

#include "platform/vision/ImageQuality.h"
#include "platform/vision/PictureDetector.h"
#include "platform/vision/PicturePose.h"
#include "support/SyntheticPictureView.h"

namespace {

using namespace tessel_test;

constexpr double PosterWidth = 0.4;

class PictureDetectorTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        poster = new vision::GrayImage(SamplePictureGray(TESSEL_SOURCE_DIR_FOR_TESTS, "poster"));
        flyer = new vision::GrayImage(SamplePictureGray(TESSEL_SOURCE_DIR_FOR_TESTS, "flyer"));
        posterHolder = new std::shared_ptr<const vision::ReferencePicture>(vision::ReferencePicture::Build(*poster, PosterWidth));
        posterReference = posterHolder->get();
    }
    static void TearDownTestSuite() {
        delete poster;
        delete flyer;
        delete posterHolder;
    }
    static vision::DetectionResult Detect(const vision::GrayImage& _image) {
        const vision::ReferencePicture* library[] = {posterReference};
        return vision::PictureDetector().Detect(_image, library, ViewCamera());
    }
    static inline vision::GrayImage* poster = nullptr;
    static inline vision::GrayImage* flyer = nullptr;
    static inline std::shared_ptr<const vision::ReferencePicture>* posterHolder = nullptr;
    static inline const vision::ReferencePicture* posterReference = nullptr;
};

TEST_F(PictureDetectorTest, ReferencePicturesAreRatedByTheirKeypoints) {
    ASSERT_FALSE(poster->IsEmpty());
    EXPECT_GT(posterReference->KeypointCount(), vision::ReferencePicture::WeakKeypointCount);
    EXPECT_GE(posterReference->Score(), 75);

    vision::GrayImage blank{256, 256, std::vector<uint8_t>(256 * 256, 128)};
    auto weak = vision::ReferencePicture::Build(blank, 0.2);
    ASSERT_TRUE(weak);  // still usable, but rated low
    EXPECT_LT(weak->KeypointCount(), vision::ReferencePicture::WeakKeypointCount);
    EXPECT_LT(weak->Score(), 10);

    EXPECT_FALSE(vision::ReferencePicture::Build(vision::GrayImage{}, 0.2));
    EXPECT_FALSE(vision::ReferencePicture::Build(*poster, 0.0));
}

// Pose goals: under 1 cm of position per metre of distance and under 2 degrees, at every
// view the bench measures. At 2 m the poster is about 80 pixels wide, so its tilt face-on rests
// on a tenth of a pixel: a reference warped a pixel off for refinement costs the goal there;
// 45 degrees at 2 m is found by the upscaled pass.
TEST_F(PictureDetectorTest, FindsThePosterWithItsPoseAtTheBenchDistancesAndAngles) {
    for (double distance : {0.5, 1.0, 2.0})
        for (double degrees : {0.0, 30.0, 45.0}) {
            SCOPED_TRACE(testing::Message() << distance << " m, " << degrees << " deg");
            const TruePose truth = OffAxisPose(distance, degrees);
            const vision::DetectionResult result = Detect(RenderView(*poster, PosterWidth, truth));
            ASSERT_EQ(result.Found.size(), 1u);
            EXPECT_EQ(result.Found[0].Picture, 0);
            const PoseError error = Error(result.Found[0], truth);
            EXPECT_LT(error.Position, 0.01 * distance);
            EXPECT_LT(error.Degrees, 2.0);
        }
}

// Under about 80 pixels the working image holds too few keypoints of the picture; it is found
// in the upscaled region around it instead, and its pose and points are given in working
// pixels all the same (off-centre too, where the region's offset shows).
TEST_F(PictureDetectorTest, FindsAPictureOnlyAFewDozenPixelsAcross) {
    const struct {
        double Distance, Degrees;
        cv::Vec3d Shift;
    } views[] = {{2.5, 0.0, {}}, {2.5, 30.0, {}}, {2.0, 45.0, {}}, {2.0, 45.0, {0.6, 0.35, 0.0}}, {2.0, 45.0, {0.5, -0.3, 0.0}}};
    for (const auto& view : views) {
        SCOPED_TRACE(testing::Message() << view.Distance << " m, " << view.Degrees << " deg, " << view.Shift);
        const TruePose truth = OffAxisPose(view.Distance, view.Degrees, view.Shift);
        const vision::DetectionResult result = Detect(RenderView(*poster, PosterWidth, truth));
        ASSERT_EQ(result.Found.size(), 1u);
        const vision::PictureObservation& found = result.Found[0];
        EXPECT_LT(Error(found, truth).Position, 0.02 * view.Distance);
        EXPECT_LT(found.ReprojectionError, 3.0);
        for (const cv::Point2f& point : found.ImagePoints)
            ASSERT_TRUE(cv::Rect2f(0.f, 0.f, 640.f, 480.f).contains(point)) << point;
        // The points, in working pixels, lie where the working camera sees them.
        EXPECT_LT(vision::detail::ReprojectionError(found.PlanePoints, found.ImagePoints, found.Rotation,
                                                    found.Translation, ViewCamera()),
                  1.0);
    }
}

TEST_F(PictureDetectorTest, ViewsWhereThePosterIsNotFound) {
    const TruePose ahead = OffAxisPose(1.0, 0.0);
    struct Case {
        const char* Name;
        vision::GrayImage Image;
    };
    vision::GrayImage covered = RenderView(*poster, PosterWidth, ahead);
    CoverRect(covered, cv::Rect(200, 120, 240, 240));  // the poster is about 166 px wide at 1 m
    ViewSettings dark;
    dark.Light = 0.03;
    const Case cases[] = {
        {"70 degrees off-axis", RenderView(*poster, PosterWidth, OffAxisPose(1.0, 70.0))},
        {"a board in front", std::move(covered)},
        {"the light off", RenderView(*poster, PosterWidth, ahead, dark)},
        {"a picture not in the library", RenderView(*flyer, 0.2, OffAxisPose(0.5, 0.0))},
        {"the poster facing away", RenderView(*poster, PosterWidth, OffAxisPose(1.0, 180.0))},
        {"the poster 40 px wide at 4 m", RenderView(*poster, PosterWidth, OffAxisPose(4.0, 0.0))},
    };
    for (const Case& c : cases) EXPECT_TRUE(Detect(c.Image).Found.empty()) << c.Name;
}

TEST_F(PictureDetectorTest, ImageQualityTellsADarkOrBlankViewFromATexturedOne) {
    ViewSettings dark;
    dark.Light = 0.03;
    EXPECT_TRUE(vision::ImageQuality::IsTrackable(RenderView(*poster, PosterWidth, OffAxisPose(1.0, 0.0))));
    EXPECT_FALSE(vision::ImageQuality::IsTrackable(RenderView(*poster, PosterWidth, OffAxisPose(1.0, 0.0), dark)));
    EXPECT_FALSE(vision::ImageQuality::IsTrackable(vision::GrayImage{640, 480, std::vector<uint8_t>(640 * 480, 180)}));
}

TEST_F(PictureDetectorTest, TheSameImageGivesTheSamePoseEveryTime) {
    const vision::GrayImage image = RenderView(*poster, PosterWidth, OffAxisPose(1.2, 20.0, {0.1, -0.05, 0}));
    const vision::DetectionResult first = Detect(image);
    ASSERT_EQ(first.Found.size(), 1u);
    for (int run = 0; run < 3; ++run) {
        const vision::DetectionResult again = Detect(image);
        ASSERT_EQ(again.Found.size(), 1u);
        EXPECT_EQ(again.Found[0].Translation, first.Found[0].Translation);
        EXPECT_EQ(again.Found[0].Rotation, first.Found[0].Rotation);
        EXPECT_EQ(again.Found[0].Inliers(), first.Found[0].Inliers());
    }
}

} // namespace
