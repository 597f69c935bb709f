/*
 * Makes the stream's shared memory file, maps it and lays the header over its start; sends it to
 * the window server on Attach and withdraws it on destruction. Any failure while the file is being
 * made leaves header_ null, so fd() reports -1, Space() is 0 and Attach() is refused.
 */
#include "platform/window/audio_stream.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include "platform/window/client.h"

namespace platform::window {

using namespace platform::audio;

AudioStream::AudioStream() {
    // The seals let the size be fixed once and then never changed again.
    fd_ = memfd_create("kv-audio-stream", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    // The server maps the file for the life of the stream: it keeps its size.
    if (fd_ < 0 || ftruncate(fd_, static_cast<off_t>(kStreamBytes)) != 0 ||
        fcntl(fd_, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL) != 0) {
        return;
    }
    void* map = mmap(nullptr, kStreamBytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0);
    if (map == MAP_FAILED) {
        return;
    }
    map_ = map;
    // The header is built in place at offset 0 with full volume and both counters at zero. The
    // samples start kStreamHeaderBytes further on.
    header_ = new (map) StreamHeader{kStreamMagic, kStreamVersion, {kFullVolume}, 0, {0}, {0}};
    samples_ =
        reinterpret_cast<std::int16_t*>(static_cast<std::uint8_t*>(map) + kStreamHeaderBytes);
}

AudioStream::~AudioStream() {
    // The server only hears of a detach if Attach got an id from it.
    if (id_ != 0) {
        Client::Get().Notify(protocol::AudioDetach{id_});
    }
    if (map_ != nullptr) {
        munmap(map_, kStreamBytes);
    }
    if (fd_ >= 0) {
        close(fd_);
    }
}

bool AudioStream::Attach() {
    // Repeated calls do not send a second request: an attached stream answers true at once, and a
    // stream without memory answers false.
    if (header_ == nullptr || id_ != 0) {
        return id_ != 0;
    }
    // The file descriptor goes along with the request. A missing reply or an id of 0 leaves the
    // stream unattached.
    const auto reply = Client::Get().Call(protocol::AudioAttach{}, fd_);
    id_ = reply ? reply->value : 0;
    return id_ != 0;
}

}  // namespace platform::window
