/*
 * Opens a file through the file store and hands it back as a C stream. When the opened file can
 * give up a descriptor the stream is an fdopen over it; otherwise fopencookie wraps a Cookie whose
 * callbacks forward reads, writes and seeks to the StoredFile. The Cookie owns the StoredFile, and
 * CookieClose deletes both when the stream is closed.
 */
#include "platform/storage/streams.h"

#include <unistd.h>

#include <cerrno>
#include <memory>
#include <string_view>

#include "platform/kernel/last_error.h"
#include "platform/storage/file_store.h"
#include "platform/storage/files.h"
#include "platform/storage/stream_mode.h"

namespace platform {

namespace {

struct Cookie {
    std::unique_ptr<StoredFile> file;
    bool append;
};

// Returning 0 tells the stream the end of the file was reached.
ssize_t CookieRead(void* cookie, char* buffer, size_t size) {
    auto* c = static_cast<Cookie*>(cookie);
    std::size_t done = 0;
    if (const DWORD error = c->file->Read(buffer, size, done); error != ERROR_SUCCESS) {
        errno = ErrnoFor(error);
        return -1;
    }
    return static_cast<ssize_t>(done);
}

ssize_t CookieWrite(void* cookie, const char* buffer, size_t size) {
    auto* c = static_cast<Cookie*>(cookie);
    std::uint64_t position = 0;
    // Seeking to the end before each write keeps appending even after the stream has been
    // positioned elsewhere.
    if (c->append && c->file->Seek(0, SEEK_END, position) != ERROR_SUCCESS) {
        errno = EIO;
        return -1;
    }
    std::size_t done = 0;
    if (const DWORD error = c->file->Write(buffer, size, done); error != ERROR_SUCCESS) {
        errno = ErrnoFor(error);
        // A partial write reports its count; -1 only when nothing was written.
        return done > 0 ? static_cast<ssize_t>(done) : -1;
    }
    return static_cast<ssize_t>(done);
}

// The new absolute position is written back to *offset, as the stream's seek callback must do.
int CookieSeek(void* cookie, off64_t* offset, int origin) {
    auto* c = static_cast<Cookie*>(cookie);
    std::uint64_t position = 0;
    if (const DWORD error = c->file->Seek(*offset, origin, position); error != ERROR_SUCCESS) {
        errno = EINVAL;
        return -1;
    }
    *offset = static_cast<off64_t>(position);
    return 0;
}

int CookieClose(void* cookie) {
    delete static_cast<Cookie*>(cookie);
    return 0;
}

}  // namespace

}  // namespace platform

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
    // The last error is cleared once the store has opened the file; a later failure to build the
    // stream only sets errno.
    SetLastError(ERROR_SUCCESS);
    if (const int descriptor = opened.file->ReleaseDescriptor(); descriptor >= 0) {
        // fdopen in append mode also makes every write go to the end.
        FILE* stream = ::fdopen(descriptor, parsed.hostMode);
        // Closing the descriptor on failure keeps it from staying open; fdopen's own errno stays.
        if (stream == nullptr) {
            ::close(descriptor);
        }
        return stream;
    }
    auto cookie =
        std::make_unique<platform::Cookie>(platform::Cookie{std::move(opened.file), parsed.append});
    const cookie_io_functions_t functions{platform::CookieRead, platform::CookieWrite,
                                          platform::CookieSeek, platform::CookieClose};
    FILE* stream = ::fopencookie(cookie.get(), parsed.hostMode, functions);
    if (stream != nullptr) {
        // On failure the unique_ptr still owns the cookie and frees it with the file when the
        // function returns.
        static_cast<void>(cookie.release());  // CookieClose deletes it at fclose
    }
    return stream;
}
