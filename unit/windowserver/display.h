// Where the composed screen goes and where touches and keys come from: an
// SDL2 window (mouse as the finger, the keyboard's Escape, Enter, arrows and
// F7) or nothing at all (headless: input and screenshots through devctl).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/types.h"

namespace windowserver {

struct InputEvent {
    enum class Kind { PointerDown, PointerUp, KeyDown, KeyUp, Quit };
    Kind kind;
    int x = 0;
    int y = 0;
    std::uint32_t virtualKey = 0;
};

class Display {
public:
    virtual ~Display() = default;
    virtual const char* name() const = 0;
    // Shows the changed areas of the frame (800 x 480 RGB565).
    virtual void Present(const std::uint16_t* frame, const std::vector<RECT>& changed) = 0;
    // Readable when input is waiting (-1: never).
    virtual int InputFd() const { return -1; }
    virtual std::vector<InputEvent> TakeInput() { return {}; }
};

class HeadlessDisplay final : public Display {
public:
    const char* name() const override { return "headless"; }
    void Present(const std::uint16_t*, const std::vector<RECT>&) override {}
};

// An SDL2 window, or null when no display can be opened.
std::unique_ptr<Display> OpenSdlDisplay();

}  // namespace windowserver
