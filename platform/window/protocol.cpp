/*
 * Maps a message number to its name by expanding the shared message table into switch cases.
 */
#include "platform/window/protocol.h"

namespace platform::protocol {

const char* MessageName(std::uint16_t id) {
    switch (id) {
#define KV_NAME_CASE(name, number) \
    case number:                   \
        return #name;
        KV_PROTOCOL_MESSAGES(KV_NAME_CASE)
#undef KV_NAME_CASE
        default:
            return "?";
    }
}

}  // namespace platform::protocol
