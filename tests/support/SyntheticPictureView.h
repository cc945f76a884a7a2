#pragma once
// Test and bench support: camera images of a flat picture drawn on the CPU with a known pose,
// so vision results can be measured against the truth without a GPU. The picture is warped
// into the image through the pinhole camera; the rest of the image is a plain wall.
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <opencv2/imgproc.hpp>

#include "platform/render/ImageCodec.h"
#include "platform/vision/CameraIntrinsics.h"
#include "platform/vision/GrayImage.h"
#include "platform/vision/PictureObservation.h"
#include "platform/vision/ReferencePicture.h"

namespace tessel_test {

// samples/pictures/<name>.png as a gray image; empty when it cannot be read.
inline vision::GrayImage SamplePictureGray(const std::filesystem::path& _sourceDir, const std::string& _name) {
    std::ifstream in(_sourceDir / "samples" / "pictures" / (_name + ".png"), std::ios::binary);
    const std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto texture = render::ImageCodec::DecodePng(bytes);
    if (!texture) return {};
    const auto& t = *texture.Value();
    return vision::GrayImage::FromColors(t.GetPixels32(), t.Width(), t.Height(), true);
}

// A pose of the picture in the camera: its centre _distance metres straight ahead, turned
// _degrees about the camera's vertical axis (0: face on).
struct TruePose {
    cv::Matx33d Rotation;
    cv::Vec3d Translation;
};
inline TruePose OffAxisPose(double _distance, double _degrees, cv::Vec3d _shift = {0, 0, 0}) {
    const double a = _degrees * 3.14159265358979323846 / 180.0;
    return {cv::Matx33d(std::cos(a), 0, std::sin(a), 0, 1, 0, -std::sin(a), 0, std::cos(a)),
            cv::Vec3d(0, 0, _distance) + _shift};
}

struct ViewSettings {
    int Width = 640, Height = 480;
    double VerticalFieldOfView = 60.0;
    uint8_t Wall = 200;
    double Light = 1.0;  // multiplies every pixel (0: dark)
};

inline vision::CameraIntrinsics ViewCamera(const ViewSettings& _view = {}) {
    return vision::CameraIntrinsics::FromVerticalFieldOfView(_view.VerticalFieldOfView, _view.Width, _view.Height);
}

// _picture's pixels with _physicalWidth metres seen at _pose.
inline vision::GrayImage RenderView(const vision::GrayImage& _picture, double _physicalWidth, const TruePose& _pose,
                                    const ViewSettings& _view = {}) {
    const double w = _picture.Width, h = _picture.Height;
    const double sx = _physicalWidth / w, sy = sx;
    const cv::Matx33d planeFromPixel(sx, 0, (0.5 - 0.5 * w) * sx, 0, sy, (0.5 - 0.5 * h) * sy, 0, 0, 1);
    const cv::Matx33d& r = _pose.Rotation;
    const cv::Matx33d extrinsic(r(0, 0), r(0, 1), _pose.Translation[0], r(1, 0), r(1, 1), _pose.Translation[1],
                                r(2, 0), r(2, 1), _pose.Translation[2]);
    const vision::CameraIntrinsics camera = ViewCamera(_view);
    const cv::Matx33d k(camera.Fx, 0, camera.Cx, 0, camera.Fy, camera.Cy, 0, 0, 1);
    const cv::Mat source(_picture.Height, _picture.Width, CV_8U, const_cast<uint8_t*>(_picture.Pixels.data()));
    cv::Mat out(_view.Height, _view.Width, CV_8U, cv::Scalar(_view.Wall));
    cv::warpPerspective(source, out, cv::Mat(k * extrinsic * planeFromPixel), out.size(), cv::INTER_AREA,
                        cv::BORDER_TRANSPARENT);
    if (_view.Light != 1.0) out.convertTo(out, CV_8U, _view.Light);
    vision::GrayImage image{_view.Width, _view.Height, {}};
    image.Pixels.assign(out.data, out.data + out.total());
    return image;
}

// A solid box over the image (a board in front of the picture), pixels.
inline void CoverRect(vision::GrayImage& _image, cv::Rect _rect, uint8_t _value = 90) {
    cv::Mat view(_image.Height, _image.Width, CV_8U, _image.Pixels.data());
    cv::rectangle(view, _rect & cv::Rect(0, 0, _image.Width, _image.Height), cv::Scalar(_value), cv::FILLED);
}

// Position error in metres and rotation error in degrees of an observation against the truth.
struct PoseError {
    double Position = 0.0, Degrees = 0.0;
};
inline PoseError Error(const vision::PictureObservation& _found, const TruePose& _truth) {
    const cv::Matx33d difference = _found.Rotation.t() * _truth.Rotation;
    const double c = std::clamp((cv::trace(difference) - 1.0) * 0.5, -1.0, 1.0);
    return {cv::norm(_found.Translation - _truth.Translation), std::acos(c) * 180.0 / 3.14159265358979323846};
}

} // namespace tessel_test
