// The player program korvelin. Its unit comes from UNIT_ROOT, as for every
// program the unit starts: the registered messages are taken during static
// initialisation, before any option could be read.
#include "app/player_app.h"
#include "app/registered_messages.h"
#include "app/stop_signal.h"
#include "platform/window/framework.h"

// In this order: the application object, then the registered messages.
CPlayerApp theApp;
static const bool messagesRegistered = RegisterPlayerMessages();

int main(int argc, char** argv) {
    WatchStopSignals();
    return platform::window::AfxWinMain(argc, argv);
}
