#include "unit/midsim/programme_media.h"

namespace midsim {

// The Win32 build has no FFmpeg: services with media files play their
// generated tune and test card.
std::unique_ptr<ProgrammeMedia> OpenProgrammeMedia(const std::filesystem::path&,
                                                   std::string& error) {
    error = "media files need FFmpeg, which this build of the simulator lacks";
    return nullptr;
}

}  // namespace midsim
