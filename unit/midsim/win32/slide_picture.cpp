#include "unit/midsim/slide_picture.h"

namespace midsim {

// The Win32 build has no FFmpeg: slides are bitmaps there.
bool ReadPictureFile(const std::filesystem::path& path, SlideImage&, std::string& error) {
    error = "cannot read the picture " + path.string() +
            ": JPEG and PNG slides need FFmpeg, which this build of the simulator lacks";
    return false;
}

}  // namespace midsim
