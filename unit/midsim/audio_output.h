// Plays the programme of the service that sounds into the unit's mixer: a
// thread keeps the middleware's stream (platform/window/audio_stream.h)
// filled a little ahead of the mixer from the service's media file, or from
// its generated tune when it has none or the file cannot be played. The
// stream's volume carries TDMB_SetAudioLevel, so a new level is heard from
// the mixer's next period on; it is 0 while nothing plays, so what is still
// queued of a stopped service is never heard.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

#include "platform/window/audio_stream.h"
#include "unit/midsim/programme_media.h"
#include "unit/midsim/programme_tone.h"
#include "unit/midsim/simulator.h"

namespace midsim {

class AudioOutput {
public:
    // How far ahead of the mixer the stream is kept (150 ms).
    static constexpr std::uint32_t kLeadFrames = 7200;

    AudioOutput() = default;
    ~AudioOutput();
    AudioOutput(const AudioOutput&) = delete;
    AudioOutput& operator=(const AudioOutput&) = delete;

    // On the message-loop thread: attaches the stream and starts the thread.
    bool Start();
    // From the message-loop thread whenever the sound's state changes.
    void Update(const AudioState& state);
    // The media file that plays now, if any: the video output shows its pictures.
    std::shared_ptr<ProgrammeMedia> media() const;

private:
    void Run();
    void Switch(const AudioState& state);
    void Fill();

    platform::window::AudioStream stream_;
    mutable std::mutex mutex_;
    std::condition_variable wake_;
    AudioState state_;
    bool stop_ = false;
    std::shared_ptr<ProgrammeMedia> media_;  // written by the thread, under mutex_
    std::thread thread_;

    // The thread's own.
    AudioState playing_;
    std::optional<ProgrammeTone> tone_;
    std::uint64_t sourceStart_ = 0;  // stream frame at which the source began
};

}  // namespace midsim
