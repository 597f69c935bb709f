/*
 * Drives an SDL window that shows the server's frames and turns mouse and key input into
 * InputEvents, with SDL kept on its own thread. OpenSdlDisplay builds an SdlDisplay and calls
 * Start. Start makes the eventfd, starts Run on a new thread, then blocks until Run reports
 * success or failure. After that, Present, InputFd and TakeInput are called from the server's
 * side. Frames and input cross between the two threads through frame_ and input_ under one mutex.
 * Each side wakes the other: a registered SDL user event wakes the SDL thread, and an eventfd
 * count wakes the server.
 */
#include <SDL.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "platform/window/winuser.h"
#include "unit/windowserver/display.h"

namespace windowserver {

namespace {

// The window and texture size, in pixels. Present copies exactly kWidth * kHeight 16-bit pixels.
constexpr int kWidth = 800;
constexpr int kHeight = 480;

// Only these keys are reported; any other key maps to 0, and Run drops events whose key is 0.
std::uint32_t VirtualKeyOf(SDL_Keycode key) {
    switch (key) {
        case SDLK_ESCAPE:
            return VK_ESCAPE;
        case SDLK_RETURN:
        case SDLK_KP_ENTER:
            return VK_RETURN;
        case SDLK_UP:
            return VK_UP;
        case SDLK_DOWN:
            return VK_DOWN;
        case SDLK_LEFT:
            return VK_LEFT;
        case SDLK_RIGHT:
            return VK_RIGHT;
        case SDLK_F7:
            return VK_F7;
        default:
            return 0;
    }
}

// SDL runs on a thread of its own that sleeps in SDL_WaitEvent; the server
// wakes it with a user event when there is a frame to show, and it wakes the
// server through an eventfd when there is input.
class SdlDisplay final : public Display {
public:
    // stopping_ is set before SDL_QUIT is pushed, so Run sees the quit as its own shutdown and
    // does not report it as a Quit input. The loop condition then ends Run, and join waits for SDL
    // to be torn down.
    ~SdlDisplay() override {
        if (thread_.joinable()) {
            SDL_Event quit{};
            quit.type = SDL_QUIT;
            stopping_ = true;
            SDL_PushEvent(&quit);
            thread_.join();
        }
        if (inputFd_ >= 0) {
            close(inputFd_);
        }
    }

    // The lock is taken before the thread starts, so Run cannot record its state until wait
    // releases the mutex. Returns false when SDL, the window, the renderer or the texture could
    // not be made.
    bool Start() {
        inputFd_ = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        std::unique_lock lock(mutex_);
        thread_ = std::thread([this] { Run(); });
        started_.wait(lock, [&] { return state_ != State::Starting; });
        return state_ == State::Running;
    }

    const char* name() const override { return "sdl"; }

    // Copies the whole frame whatever rectangles changed. The exchange coalesces presents: while
    // one present event is queued, later frames only overwrite frame_, and that single pending
    // Render shows the newest one.
    void Present(const std::uint16_t* frame, const std::vector<RECT>&) override {
        {
            std::lock_guard lock(mutex_);
            std::memcpy(frame_.data(), frame, frame_.size() * sizeof(std::uint16_t));
        }
        if (!presentPending_.exchange(true)) {
            SDL_Event event{};
            event.type = presentEvent_;
            SDL_PushEvent(&event);
        }
    }

    int InputFd() const override { return inputFd_; }

    // Reading a non-semaphore eventfd returns the whole count and resets it to zero, so one read
    // covers any number of queued events. On a zero count the non-blocking read fails and is
    // ignored.
    std::vector<InputEvent> TakeInput() override {
        std::uint64_t count;
        (void)!read(inputFd_, &count, sizeof count);
        std::lock_guard lock(mutex_);
        std::vector<InputEvent> events;
        events.swap(input_);
        return events;
    }

private:
    enum class State { Starting, Running, Failed };

    // Where no display answers (a stale DISPLAY over ssh), SDL falls back to
    // its offscreen driver: a window nobody sees. That counts as no display,
    // so the server runs headless and says so, unless the driver was asked
    // for by name (SDL_VIDEODRIVER, as the tests do).
    static bool VisibleDriver() {
        const char* driver = SDL_GetCurrentVideoDriver();
        const bool invisible = driver != nullptr && (std::strcmp(driver, "offscreen") == 0 ||
                                                     std::strcmp(driver, "dummy") == 0);
        if (invisible && std::getenv("SDL_VIDEODRIVER") == nullptr) {
            SDL_SetError("no display answered (SDL fell back to its %s driver)", driver);
            return false;
        }
        return true;
    }

    void Run() {
        // Failing SDL_Init short-circuits, so VisibleDriver is only asked after a successful init.
        bool ok = SDL_Init(SDL_INIT_VIDEO | SDL_INIT_EVENTS) == 0 && VisibleDriver();
        SDL_Window* window = nullptr;
        SDL_Renderer* renderer = nullptr;
        SDL_Texture* texture = nullptr;
        if (ok) {
            window = SDL_CreateWindow("Korvelin unit", SDL_WINDOWPOS_CENTERED,
                                      SDL_WINDOWPOS_CENTERED, kWidth, kHeight, 0);
            renderer = window != nullptr ? SDL_CreateRenderer(window, -1, 0) : nullptr;
            texture = renderer != nullptr
                          ? SDL_CreateTexture(renderer, SDL_PIXELFORMAT_RGB565,
                                              SDL_TEXTUREACCESS_STREAMING, kWidth, kHeight)
                          : nullptr;
            ok = texture != nullptr;
            // A private event type for Present to push. It is registered only when the window,
            // renderer and texture exist.
            presentEvent_ = SDL_RegisterEvents(1);
        }
        {
            std::lock_guard lock(mutex_);
            // This is written under the mutex so Start's wait predicate sees it; the notify
            // follows the unlock.
            state_ = ok ? State::Running : State::Failed;
        }
        started_.notify_all();
        if (!ok) {
            std::fprintf(stderr, "windowserver: SDL: %s\n", SDL_GetError());
            SDL_Quit();
            return;
        }
        bool pressed = false;
        SDL_Event event;
        // Sleeps in SDL_WaitEvent until SDL input, a present event, or the destructor's quit
        // arrives.
        while (!stopping_ && SDL_WaitEvent(&event) != 0) {
            InputEvent input{};
            bool haveInput = false;
            switch (event.type) {
                case SDL_QUIT:
                    // A quit the user causes, such as closing the window, becomes a Quit input;
                    // the destructor's own quit does not.
                    if (!stopping_) {
                        input.kind = InputEvent::Kind::Quit;
                        haveInput = true;
                    }
                    break;
                case SDL_MOUSEBUTTONDOWN:
                case SDL_MOUSEBUTTONUP:
                    if (event.button.button == SDL_BUTTON_LEFT) {
                        pressed = event.type == SDL_MOUSEBUTTONDOWN;
                        input.kind =
                            pressed ? InputEvent::Kind::PointerDown : InputEvent::Kind::PointerUp;
                        input.x = event.button.x;
                        input.y = event.button.y;
                        haveInput = true;
                    }
                    break;
                case SDL_KEYDOWN:
                case SDL_KEYUP:
                    // Auto-repeats are skipped, so a held key gives one KeyDown and one KeyUp.
                    if (event.key.repeat == 0) {
                        input.virtualKey = VirtualKeyOf(event.key.keysym.sym);
                        input.kind = event.type == SDL_KEYDOWN ? InputEvent::Kind::KeyDown
                                                               : InputEvent::Kind::KeyUp;
                        haveInput = input.virtualKey != 0;
                    }
                    break;
                case SDL_WINDOWEVENT:
                    if (event.window.event == SDL_WINDOWEVENT_EXPOSED) {
                        // Redraws the last frame when the window system asks, with no new frame
                        // needed.
                        Render(renderer, texture);
                    }
                    break;
                default:
                    if (event.type == presentEvent_) {
                        // The flag is cleared before rendering, so a Present that arrives during
                        // Render pushes a fresh event instead of being lost.
                        presentPending_ = false;
                        Render(renderer, texture);
                    }
                    break;
            }
            // The event is queued before the eventfd is bumped, so by the time the server wakes it
            // finds the event.
            if (haveInput) {
                {
                    std::lock_guard lock(mutex_);
                    input_.push_back(input);
                }
                const std::uint64_t one = 1;
                (void)!write(inputFd_, &one, sizeof one);
            }
        }
        (void)pressed;
        SDL_DestroyTexture(texture);
        SDL_DestroyRenderer(renderer);
        SDL_DestroyWindow(window);
        SDL_Quit();
    }

    // Pitch is bytes per row: 800 pixels at 2 bytes of RGB565 each gives 1600. frame_ is read
    // under the mutex, because Present may be overwriting it.
    void Render(SDL_Renderer* renderer, SDL_Texture* texture) {
        {
            std::lock_guard lock(mutex_);
            SDL_UpdateTexture(texture, nullptr, frame_.data(), kWidth * 2);
        }
        SDL_RenderClear(renderer);
        SDL_RenderCopy(renderer, texture, nullptr, nullptr);
        SDL_RenderPresent(renderer);
    }

    std::thread thread_;
    std::mutex mutex_;
    std::condition_variable started_;
    State state_ = State::Starting;
    std::atomic<bool> stopping_{false};
    std::atomic<bool> presentPending_{false};
    Uint32 presentEvent_ = 0;
    std::vector<std::uint16_t> frame_ = std::vector<std::uint16_t>(kWidth * kHeight);
    std::vector<InputEvent> input_;
    int inputFd_ = -1;
};

}  // namespace

// Returns null when the display could not start. The half-built display is then destroyed here,
// which joins its thread.
std::unique_ptr<Display> OpenSdlDisplay() {
    auto display = std::make_unique<SdlDisplay>();
    if (!display->Start()) {
        return nullptr;
    }
    return display;
}

}  // namespace windowserver
