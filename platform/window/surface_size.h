// Every window's pixels and the video overlay plane: a surface of the whole
// screen's size in RGB565, rows of kSurfaceWidth pixels; a window uses its
// top-left part.
#pragma once

#include <cstddef>

namespace platform::window {

constexpr int kSurfaceWidth = 800;
constexpr int kSurfaceHeight = 480;
constexpr std::size_t kSurfaceBytes = kSurfaceWidth * kSurfaceHeight * 2;

}  // namespace platform::window
