// Following a found picture from image to image with optical flow.
#include <gtest/gtest.h>

#include "platform/vision/PictureDetector.h"
#include "platform/vision/PictureTracker.h"
#include "support/SyntheticPictureView.h"

namespace {

using namespace tessel_test;

// Both the reference and the rendered views are built with this width. With two different widths
// the poses would come out at the wrong scale and every position check would fail.
constexpr double PosterWidth = 0.4;

class PictureTrackerTest : public ::testing::Test {
protected:
    void SetUp() override {
        poster = SamplePictureGray(TESSEL_SOURCE_DIR_FOR_TESTS, "poster");
        ASSERT_FALSE(poster.IsEmpty());
        // Build returns null for an empty picture, so the assertion above has to come first; the
        // tests pass reference.get() on without checking it.
        reference = vision::ReferencePicture::Build(poster, PosterWidth);
    }
    // The camera moving sideways and turning a little per frame, as a hand-held phone.
    static TruePose Frame(int _i) { return OffAxisPose(1.0 - 0.01 * _i, 1.5 * _i, {0.004 * _i, 0.002 * _i, 0.0}); }

    vision::GrayImage poster;
    std::shared_ptr<const vision::ReferencePicture> reference;
};

// Only frame 0 is detected. Each later frame is tracked from the result before it, so small errors
// can add up over the 20 steps, yet the position bound stays at 0.01. By frame 20 the distance is
// 0.8, the angle 30 degrees and the shift (0.08, 0.04).
TEST_F(PictureTrackerTest, FollowsThePosesOfAMovingCameraFrameByFrame) {
    const vision::ReferencePicture* library[] = {reference.get()};
    vision::GrayImage previous = RenderView(poster, PosterWidth, Frame(0));
    const auto detected = vision::PictureDetector().Detect(previous, library, ViewCamera());
    ASSERT_EQ(detected.Found.size(), 1u);
    vision::PictureObservation last = detected.Found[0];
    for (int i = 1; i <= 20; ++i) {
        SCOPED_TRACE(i);
        vision::GrayImage current = RenderView(poster, PosterWidth, Frame(i));
        auto tracked = vision::PictureTracker().Track(previous, current, last, ViewCamera());
        ASSERT_TRUE(tracked);
        const PoseError error = Error(*tracked, Frame(i));
        EXPECT_LT(error.Position, 0.01);
        EXPECT_LT(error.Degrees, 2.0);
        // The image and the observation must advance together, because Track expects the
        // observation to belong to the previous image.
        last = std::move(*tracked);
        previous = std::move(current);
    }
}

TEST_F(PictureTrackerTest, APictureCoveredBetweenTwoImagesIsLost) {
    const vision::ReferencePicture* library[] = {reference.get()};
    const vision::GrayImage first = RenderView(poster, PosterWidth, Frame(0));
    const auto detected = vision::PictureDetector().Detect(first, library, ViewCamera());
    ASSERT_EQ(detected.Found.size(), 1u);
    vision::GrayImage covered = RenderView(poster, PosterWidth, Frame(1));
    // The board spans 240 x 240 pixels around the middle of the 640 x 480 view. The poster is
    // about 170 pixels wide there, so none of it stays visible.
    CoverRect(covered, cv::Rect(200, 120, 240, 240));
    EXPECT_FALSE(vision::PictureTracker().Track(first, covered, detected.Found[0], ViewCamera()));
    // Different sizes cannot be followed either.
    vision::GrayImage smaller{320, 240, std::vector<uint8_t>(320 * 240, 100)};
    EXPECT_FALSE(vision::PictureTracker().Track(first, smaller, detected.Found[0], ViewCamera()));
}

} // namespace
