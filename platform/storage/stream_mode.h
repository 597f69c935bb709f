// The C streams' open modes (streams.h) as requests to the file store, and
// the store's errors as errno values. Internal to the storage service.
#pragma once

#include <string_view>

#include "platform/storage/file_store.h"

namespace platform {

struct StreamMode {
    FileOpenRequest request;
    bool append = false;
    // The mode for the host's stream over the opened file, without "b".
    const char* hostMode = nullptr;
};

// False for a mode that is not "r", "w" or "a" with "+", "b" or "t".
bool ParseMode(std::u16string_view mode, StreamMode& parsed);

int ErrnoFor(DWORD error);

}  // namespace platform
