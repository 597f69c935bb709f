/*
 * Opens the file through the FFmpeg-backed MediaSource, passing on its null result and error
 * unchanged.
 */
#include "unit/midsim/programme_media.h"

#include "unit/midsim/media_source.h"

namespace midsim {

std::unique_ptr<ProgrammeMedia> OpenProgrammeMedia(const std::filesystem::path& path,
                                                   std::string& error) {
    return MediaSource::Open(path, error);
}

}  // namespace midsim
