#pragma once
// The phone's screen as presented (every screen camera and the interface), after one more
// frame, written as PNG. Gives the image's width and height, or why nothing was written.
#include <filesystem>
#include <utility>

#include "platform/engine/Result.h"

namespace engine {
class Engine;
}

namespace app {

engine::Result<std::pair<int, int>> SaveScreenPng(engine::Engine& _engine, const std::filesystem::path& _file);

} // namespace app
