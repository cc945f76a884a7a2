// The nearest-two Hamming scan against OpenCV's brute-force matcher on the same descriptors,
// and the edges a ratio test depends on: a single reference row, no reference at all.
#include <gtest/gtest.h>

#include <opencv2/features2d.hpp>

#include "platform/vision/NearestTwo.h"

namespace {

using vision::detail::NearestTwo;

cv::Mat RandomDescriptors(int _rows, uint64 _seed) {
    cv::Mat rows(_rows, 32, CV_8U);
    cv::RNG random(_seed);
    random.fill(rows, cv::RNG::UNIFORM, 0, 256);
    return rows;
}

TEST(NearestTwoTest, GivesTheDistancesOpenCVsMatcherGives) {
    cv::Mat query = RandomDescriptors(200, 1);
    const cv::Mat reference = RandomDescriptors(700, 2);
    // Some queries close to a reference row, so best and second differ clearly.
    for (int i = 0; i < 50; ++i) {
        reference.row(i * 7).copyTo(query.row(i));
        query.at<uint8_t>(i, i % 32) ^= uint8_t(1u << (i % 8));
    }
    std::vector<std::vector<cv::DMatch>> expected;
    cv::BFMatcher(cv::NORM_HAMMING).knnMatch(query, reference, expected, 2);
    const auto pairs = NearestTwo(query, reference);
    ASSERT_EQ(pairs.size(), expected.size());
    for (size_t q = 0; q < pairs.size(); ++q) {
        SCOPED_TRACE(q);
        EXPECT_EQ(pairs[q].BestDistance, int(expected[q][0].distance));
        EXPECT_EQ(pairs[q].SecondDistance, int(expected[q][1].distance));
        if (expected[q][0].distance < expected[q][1].distance) {
            EXPECT_EQ(pairs[q].Best, expected[q][0].trainIdx);
        }
    }
    for (int i = 0; i < 50; ++i) EXPECT_EQ(pairs[size_t(i)].Best, i * 7) << "a near copy finds its row";
}

TEST(NearestTwoTest, SmallOrEmptyReferencesGiveNoUsablePair) {
    const cv::Mat query = RandomDescriptors(3, 3);
    const auto single = NearestTwo(query, RandomDescriptors(1, 4));
    ASSERT_EQ(single.size(), 3u);
    for (const auto& pair : single) {
        EXPECT_EQ(pair.Best, 0);
        EXPECT_EQ(pair.SecondDistance, vision::detail::NearestPair::None) << "no second nearest";
    }
    for (const auto& pair : NearestTwo(query, cv::Mat())) EXPECT_EQ(pair.Best, -1);
}

} // namespace
