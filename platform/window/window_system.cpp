/*
 * Forwards the process name and the connection query to the process's Client.
 */
#include "platform/window/window_system.h"

#include "platform/window/client.h"

namespace platform::window {

void SetProcessName(std::string name) {
    Client::SetProcessName(std::move(name));
}

bool WindowSystemConnected() {
    return Client::Get().Connected();
}

}  // namespace platform::window
