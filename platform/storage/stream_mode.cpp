/*
 * Turns a C stream mode string into the file store's open request and the mode for the host
 * stream, and maps the file store's error codes to errno values.
 */
#include "platform/storage/stream_mode.h"

#include <cerrno>

#include "platform/storage/files.h"

namespace platform {

// The first character picks the mode; the rest may hold only '+', 'b' and 't', in any order and
// repeated, and any '+' adds update. So "rb+" opens an existing file for reading and writing with
// host mode "r+", while "" and "rw" fail.
bool ParseMode(std::u16string_view mode, StreamMode& parsed) {
    if (mode.empty()) {
        return false;
    }
    const bool update = mode.find(u'+') != std::u16string_view::npos;
    for (const char16_t c : mode.substr(1)) {
        if (c != u'+' && c != u'b' && c != u't') {
            return false;
        }
    }
    switch (mode.front()) {
        case u'r':
            parsed.request = {true, update, OPEN_EXISTING};
            parsed.hostMode = update ? "r+" : "r";
            break;
        case u'w':
            parsed.request = {update, true, CREATE_ALWAYS};
            parsed.hostMode = update ? "w+" : "w";
            break;
        case u'a':
            parsed.request = {update, true, OPEN_ALWAYS};
            parsed.append = true;
            parsed.hostMode = update ? "a+" : "a";
            break;
        default:
            return false;
    }
    return true;
}

// Every code without a match becomes EINVAL.
int ErrnoFor(DWORD error) {
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
        case ERROR_PATH_NOT_FOUND:
            return ENOENT;
        case ERROR_ACCESS_DENIED:
            return EACCES;
        case ERROR_FILE_EXISTS:
            return EEXIST;
        case ERROR_DISK_FULL:
            return ENOSPC;
        default:
            return EINVAL;
    }
}

}  // namespace platform
