// The middleware link's reply section for the fuzz targets that read it:
// made once per process and closed when the process ends, so that the
// unit's named objects go with it. Aborts when it cannot be made.
#pragma once

#include <cstdlib>

#include "middleware/tdmb_link.h"

namespace fuzzsupport {

inline BYTE* ReplySection() {
    static const struct Sections {
        bool linked = CreateReturnPath() == TRUE;
        ~Sections() { DestroyReturnPath(); }
    } sections;
    if (!sections.linked) {
        abort();
    }
    return TheTdmbLink().replyView;
}

}  // namespace fuzzsupport
