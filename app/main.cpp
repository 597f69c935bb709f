// The player program korvelin. Its unit comes from UNIT_ROOT, as for every
// program the unit starts: the registered messages are taken during static
// initialisation, before any option could be read.
#include "app/player_app.h"
#include "app/registered_messages.h"
#include "app/stop_signal.h"
#include "platform/kernel/memory_pages.h"
#include "platform/window/framework.h"

// In this order: the application object, then the registered messages.
CPlayerApp theApp;
static const bool messagesRegistered = RegisterPlayerMessages();

namespace {

// The skin's large bitmaps come and go with their screens, and each is read
// through a buffer of its file's size: every block of 128 KiB or more goes
// back to the system whole when freed, so the screens left behind take no
// memory.
constexpr std::size_t kOwnMappingBytes = 128 * 1024;

}  // namespace

int main(int argc, char** argv) {
    platform::KeepLargeBlocksApart(kOwnMappingBytes);
    WatchStopSignals();
    return platform::window::AfxWinMain(argc, argv);
}
