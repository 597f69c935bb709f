// The player program korvelin. Its unit comes from UNIT_ROOT, as for every
// program the unit starts: the registered messages are taken during static
// initialisation, before any option could be read.
#include <malloc.h>

#include "app/player_app.h"
#include "app/registered_messages.h"
#include "app/stop_signal.h"
#include "platform/window/framework.h"

// In this order: the application object, then the registered messages.
CPlayerApp theApp;
static const bool messagesRegistered = RegisterPlayerMessages();

namespace {

// The skin's large bitmaps come and go with their screens, and each is read
// through a buffer of its file's size. glibc raises its threshold for
// mapping a block on its own to the largest block freed, after which these
// land in the heap, whose free pages below its top are not given back. A
// fixed threshold keeps every block of 128 KiB or more in a mapping of its
// own, returned whole when freed; the heap gives back its top as soon as
// that much of it is free.
constexpr int kOwnMappingBytes = 128 * 1024;

void KeepLargeBlocksApart() {
    mallopt(M_MMAP_THRESHOLD, kOwnMappingBytes);
    mallopt(M_TRIM_THRESHOLD, kOwnMappingBytes);
}

}  // namespace

int main(int argc, char** argv) {
    KeepLargeBlocksApart();
    WatchStopSignals();
    return platform::window::AfxWinMain(argc, argv);
}
