// tessel-sample-art OUT_DIR: draws the sample catalog's pictures (the seed's images/ paths:
// covers, detail pictures, banners, the recommendation and the default avatar) into
// OUT_DIR/images as PNG files. The content server publishes OUT_DIR.
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <opencv2/imgcodecs.hpp>

#include "SampleArt.h"

namespace {

struct Picture {
    const char* path;  // under images/
    const char* scene;
    cv::Size size;
    int variant;
};

// Covers are square (the list shows them at 216 x 216), banners 2:1 inside the banner card,
// the recommendation matches its card's picture area (900 x 520), detail pictures are 16:9.
const std::vector<Picture> kPictures = {
    {"castle/list.png", "castle", {432, 432}, 0},   {"castle/detail-1.png", "castle", {960, 540}, 0},
    {"castle/detail-2.png", "castle", {960, 540}, 1}, {"dino/list.png", "dino", {432, 432}, 0},
    {"dino/detail-1.png", "dino", {960, 540}, 1},     {"solar/list.png", "solar", {432, 432}, 0},
    {"solar/detail-1.png", "solar", {960, 540}, 0},   {"solar/detail-2.png", "solar", {960, 540}, 1},
    {"solar/detail-3.png", "solar", {960, 540}, 2},   {"hud/list.png", "hud", {432, 432}, 0},
    {"hud/detail-1.png", "hud", {960, 540}, 1},       {"gallery/list.png", "gallery", {432, 432}, 0},
    {"gallery/detail-1.png", "gallery", {960, 540}, 0}, {"gallery/detail-2.png", "gallery", {960, 540}, 1},
    {"ads/recommend-castle.png", "castle", {900, 520}, 1}, {"ads/banner-dino.png", "dino", {1000, 500}, 0},
    {"ads/banner-news.png", "news", {1000, 500}, 0}, {"ads/banner-soon.png", "soon", {1000, 500}, 0},
    {"avatar-default.png", "avatar", {256, 256}, 0},
};

} // namespace

int main(int _argc, char** _argv) {
    if (_argc != 2) {
        std::fprintf(stderr, "usage: tessel-sample-art OUT_DIR\n");
        return 2;
    }
    const std::filesystem::path out = std::filesystem::path(_argv[1]) / "images";
    for (const Picture& picture : kPictures) {
        auto image = art::Draw(picture.scene, picture.size, picture.variant);
        const std::filesystem::path file = out / picture.path;
        std::error_code error;
        std::filesystem::create_directories(file.parent_path(), error);
        if (!image || error || !cv::imwrite(file.string(), *image)) {
            std::fprintf(stderr, "tessel-sample-art: %s: cannot write %s\n", file.c_str(), picture.scene);
            return 1;
        }
    }
    std::printf("tessel-sample-art: %zu pictures in %s\n", kPictures.size(), out.c_str());
    return 0;
}
