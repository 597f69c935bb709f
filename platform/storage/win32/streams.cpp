// C streams on Windows: a stream of the C run-time library over the
// system's handle, always binary (the unit's streams never translate line
// ends). Only the system's files can be streams here: another store (a
// test's in-memory one) gives ERROR_NOT_SUPPORTED, as Windows has no way to
// make a stream over callbacks.
#include "platform/storage/streams.h"

#include <io.h>

#include <cerrno>
#include <string>

#include "platform/kernel/last_error.h"
#include "platform/storage/file_store.h"
#include "platform/storage/stream_mode.h"
#include "platform/storage/win32/windows_file_store.h"

FILE* _wfopen(LPCWSTR path, LPCWSTR mode) {
    platform::StreamMode parsed;
    if (path == nullptr || mode == nullptr || !platform::ParseMode(mode, parsed)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        errno = EINVAL;
        return nullptr;
    }
    platform::FileOpenResult opened = platform::CurrentFileStore().Open(path, parsed.request);
    if (opened.error != ERROR_SUCCESS) {
        SetLastError(opened.error);
        errno = platform::ErrnoFor(opened.error);
        return nullptr;
    }
    auto* file = dynamic_cast<platform::WindowsFile*>(opened.file.get());
    if (file == nullptr) {
        SetLastError(ERROR_NOT_SUPPORTED);
        errno = EINVAL;
        return nullptr;
    }
    const int descriptor = file->ReleaseDescriptor(parsed.append);
    if (descriptor < 0) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        errno = ENOMEM;
        return nullptr;
    }
    SetLastError(ERROR_SUCCESS);
    const std::string hostMode = std::string(parsed.hostMode) + "b";
    FILE* stream = _fdopen(descriptor, hostMode.c_str());
    if (stream == nullptr) {
        _close(descriptor);
    }
    return stream;
}
