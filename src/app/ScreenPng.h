#pragma once
// The phone's screen as presented (every screen camera and the interface) after the frame
// the caller stepped last, written as PNG. Gives the image's width and height, or why
// nothing was written.
#include <filesystem>
#include <utility>

#include "platform/engine/Result.h"

namespace app {

engine::Result<std::pair<int, int>> SaveScreenPng(const std::filesystem::path& _file);

} // namespace app
