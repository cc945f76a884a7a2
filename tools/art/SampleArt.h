#pragma once
// The sample catalog's pictures, drawn here with OpenCV: each scene is a flat illustration
// laid out in proportions of the canvas, so one scene gives a square cover, a wide banner and
// a detail picture alike. Scenes are found by name in a table; Draw of an unknown name is an
// empty result.
#include <optional>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

namespace art {

// The scene names ("castle", "dino", "solar", "hud", "gallery", "news", "soon", "avatar").
std::vector<std::string> SceneNames();

// The scene at _size (BGR, 8 bits); _variant shifts its camera and colours a little so that
// the pictures of one project differ.
std::optional<cv::Mat> Draw(const std::string& _scene, cv::Size _size, int _variant = 0);

} // namespace art
