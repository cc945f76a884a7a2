// Picture detection and tracking on 640 x 480 camera images drawn with a known pose: the pose
// error of the poster against the truth at 0.5, 1 and 2 m and 0, 30 and 45 degrees off-axis,
// the frames from first full view to found while the camera pans onto it at 30 fps, and the
// time per frame of detection and of tracking (one thread, as on a worker; medians of the wall
// time, and of the thread's CPU time, which the machine's load does not inflate). Detection
// is timed with its upscaled second pass (the dearest frame) and without it; the pan runs the
// second pass on every third detection, as the AR platform does. ORB, which the platform uses,
// is set against AKAZE on the same views. Prints one table; bench/run-bench reads its rows.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>
#include <functional>
#include <vector>

#include <opencv2/calib3d.hpp>
#include <opencv2/features2d.hpp>

#include "platform/vision/PictureDetector.h"
#include "platform/vision/PictureTracker.h"
#include "support/SyntheticPictureView.h"

namespace {

using namespace tessel_test;
using Clock = std::chrono::steady_clock;

constexpr double PosterWidth = 0.4;

// Medians of _runs timed runs: the wall time (a loaded machine stalls some runs) and the
// thread's CPU time (what the work itself costs, whatever the machine's load).
struct Timing {
    double Wall = 0.0, Cpu = 0.0;
};
double ThreadCpuMilliseconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) * 1e-6;
}
Timing Time(int _runs, const std::function<void()>& _work) {
    _work();  // warm
    std::vector<double> wall, cpu;
    for (int i = 0; i < _runs; ++i) {
        const auto start = Clock::now();
        const double startCpu = ThreadCpuMilliseconds();
        _work();
        cpu.push_back(ThreadCpuMilliseconds() - startCpu);
        wall.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
    }
    std::sort(wall.begin(), wall.end());
    std::sort(cpu.begin(), cpu.end());
    return {wall[wall.size() / 2], cpu[cpu.size() / 2]};
}
double MillisecondsPer(int _runs, const std::function<void()>& _work) { return Time(_runs, _work).Wall; }

// The camera turning onto the poster at 30 degrees a second from 25 degrees to its left.
TruePose PanFrame(double _distance, double _offAxis, int _frame) {
    TruePose pose = OffAxisPose(_distance, _offAxis);
    const double yaw = (25.0 - 1.0 * _frame) * 3.14159265358979323846 / 180.0;
    const cv::Matx33d turn(std::cos(yaw), 0, std::sin(yaw), 0, 1, 0, -std::sin(yaw), 0, std::cos(yaw));
    return {turn * pose.Rotation, turn * pose.Translation};
}

bool FullyInView(const TruePose& _pose, double _height) {
    const vision::CameraIntrinsics camera = ViewCamera();
    for (double x : {-0.5, 0.5})
        for (double y : {-0.5, 0.5}) {
            const cv::Vec3d p = _pose.Rotation * cv::Vec3d(x * PosterWidth, y * _height, 0) + _pose.Translation;
            const double u = camera.Fx * p[0] / p[2] + camera.Cx, v = camera.Fy * p[1] / p[2] + camera.Cy;
            if (p[2] <= 0 || u < 0 || v < 0 || u > 639 || v > 479) return false;
        }
    return true;
}

// The same views through AKAZE (descriptor matching as the platform does it, pose from all inliers).
struct AkazeResult {
    bool Found = false;
    PoseError Error;
    double Milliseconds = 0.0;
};
AkazeResult Akaze(const vision::GrayImage& _poster, const vision::GrayImage& _view, const TruePose& _truth) {
    const cv::Mat reference(_poster.Height, _poster.Width, CV_8U, const_cast<uint8_t*>(_poster.Pixels.data()));
    const cv::Mat frame(_view.Height, _view.Width, CV_8U, const_cast<uint8_t*>(_view.Pixels.data()));
    cv::Ptr<cv::AKAZE> akaze = cv::AKAZE::create();
    std::vector<cv::KeyPoint> refKeys, keys;
    cv::Mat refDesc, desc;
    akaze->detectAndCompute(reference, cv::noArray(), refKeys, refDesc);
    AkazeResult result;
    std::vector<cv::Point3f> plane;
    std::vector<cv::Point2f> image;
    result.Milliseconds = MillisecondsPer(5, [&] {
        akaze->detectAndCompute(frame, cv::noArray(), keys, desc);
        std::vector<std::vector<cv::DMatch>> pairs;
        cv::BFMatcher(cv::NORM_HAMMING).knnMatch(desc, refDesc, pairs, 2);
        plane.clear();
        image.clear();
        const double s = PosterWidth / _poster.Width;
        for (auto& pair : pairs)
            if (pair.size() == 2 && pair[0].distance < 0.8f * pair[1].distance) {
                const cv::Point2f r = refKeys[size_t(pair[0].trainIdx)].pt;
                plane.emplace_back(float((r.x + 0.5 - 0.5 * _poster.Width) * s), float((r.y + 0.5 - 0.5 * _poster.Height) * s), 0.f);
                image.push_back(keys[size_t(pair[0].queryIdx)].pt);
            }
    });
    if (plane.size() < 20) return result;
    cv::setRNGSeed(1);
    cv::Mat rvec, tvec;
    std::vector<int> inliers;
    const vision::CameraIntrinsics c = ViewCamera();
    const cv::Matx33d k(c.Fx, 0, c.Cx, 0, c.Fy, c.Cy, 0, 0, 1);
    if (!cv::solvePnPRansac(plane, image, k, cv::noArray(), rvec, tvec, false, 500, 3.0, 0.99, inliers, cv::SOLVEPNP_IPPE) ||
        inliers.size() < 20)
        return result;
    vision::PictureObservation found;
    cv::Rodrigues(rvec, found.Rotation);
    found.Translation = cv::Vec3d(tvec.at<double>(0), tvec.at<double>(1), tvec.at<double>(2));
    result.Found = true;
    result.Error = Error(found, _truth);
    return result;
}

} // namespace

int main() {
    cv::setNumThreads(1);
    const vision::GrayImage poster = SamplePictureGray(TESSEL_BENCH_SOURCE_DIR, "poster");
    if (poster.IsEmpty()) {
        std::fprintf(stderr, "vision bench: samples/pictures/poster.png not readable\n");
        return 1;
    }
    const auto reference = vision::ReferencePicture::Build(poster, PosterWidth);
    const vision::ReferencePicture* library[] = {reference.get()};
    const vision::PictureDetector detector;
    const vision::PictureTracker tracker;
    const vision::CameraIntrinsics camera = ViewCamera();
    const double height = reference->PhysicalHeight();

    std::printf("\nPicture detection and tracking at 640 x 480 (goals: position < 1 cm per metre, rotation < 2 deg,\n"
                "found < 10 frames after full view, detection < 15 ms, tracking < 3 ms per frame)\n");
    std::printf("%-6s %-5s | %-5s %9s %8s %7s %9s %9s %9s | %-5s %9s %8s %9s | %-3s %9s %9s\n", "dist", "angle", "found",
                "pos cm/m", "rot deg", "frames", "detect ms", "1st pass", "track ms", "AKAZE", "pos cm/m", "rot deg",
                "detect ms", "CPU", "detect ms", "track ms");
    for (double distance : {0.5, 1.0, 2.0})
        for (double degrees : {0.0, 30.0, 45.0}) {
            const TruePose truth = OffAxisPose(distance, degrees);
            const vision::GrayImage view = RenderView(poster, PosterWidth, truth);
            const vision::DetectionResult result = detector.Detect(view, library, camera);
            const bool found = !result.Found.empty();
            const PoseError error = found ? Error(result.Found[0], truth) : PoseError{};
            const Timing detect = Time(15, [&] { (void)detector.Detect(view, library, camera); });
            const double detectMs = detect.Wall;
            const double firstPassMs = MillisecondsPer(15, [&] { (void)detector.Detect(view, library, camera, false); });

            // Frames from the first one with the poster wholly in view to the first one it is found in.
            int firstFull = -1, frames = -1;
            for (int i = 0; i < 60 && frames < 0; ++i) {
                const TruePose pose = PanFrame(distance, degrees, i);
                if (firstFull < 0 && FullyInView(pose, height)) firstFull = i;
                if (firstFull >= 0 &&
                    !detector.Detect(RenderView(poster, PosterWidth, pose), library, camera, i % 3 == 0).Found.empty())
                    frames = i - firstFull + 1;
            }
            double trackMs = 0.0, trackCpuMs = 0.0;
            if (found) {
                const vision::GrayImage next = RenderView(poster, PosterWidth, OffAxisPose(distance * 0.99, degrees + 1.0));
                const Timing track = Time(25, [&] { (void)tracker.Track(view, next, result.Found[0], camera); });
                trackMs = track.Wall;
                trackCpuMs = track.Cpu;
            }
            const AkazeResult akaze = Akaze(poster, view, truth);
            std::printf("%-6.1f %-5.0f | %-5s %9.3f %8.2f %7d %9.2f %9.2f %9.2f | %-5s %9.3f %8.2f %9.2f | cpu %9.2f %9.2f\n",
                        distance, degrees, found ? "yes" : "no", 100.0 * error.Position / distance, error.Degrees, frames,
                        detectMs, firstPassMs, trackMs, akaze.Found ? "yes" : "no", 100.0 * akaze.Error.Position / distance,
                        akaze.Error.Degrees, akaze.Milliseconds, detect.Cpu, trackCpuMs);
        }
    return 0;
}
