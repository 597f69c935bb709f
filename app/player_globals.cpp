#include "app/player_globals.h"

#include "channels/channel_info.h"
#include "platform/kernel/memory_pages.h"
#include "screens/channel_list.h"

bool bPIPMode = false;
int iLaunchMode = 0;
bool bDMBInit = false;
int iAudioLevel = 0;
DWORD dwPlayStartTick = 0;
DWORD dwLastTouchTick = 0;
int iScanVideoCount = 0;
int iScanAudioCount = 0;
bool bSlideImage = false;
int iSlideWidth = 0;
int iSlideHeight = 0;
alignas(
    kSlideBufferAlignment) std::array<BYTE, link_protocol::kPlayerSlideBufferBytes> abSlideBuffer{};
const RECT rcVideoNormal{158, 86, 158 + 484, 86 + 260};

void ClearSlideBuffer() {
    // Pages handed back read as zero again and take no memory until written.
    // The buffer is whole pages only where the system's pages are the size
    // it is aligned to; elsewhere handing them back could clear its
    // neighbours too.
    static_assert(link_protocol::kPlayerSlideBufferBytes % kSlideBufferAlignment == 0);
    static const bool wholePages = platform::PageBytes() == kSlideBufferAlignment;
    if (!wholePages || !platform::DiscardPages(abSlideBuffer.data(), abSlideBuffer.size())) {
        abSlideBuffer.fill(0);
    }
}

void ResetPlayerGlobals() {
    bPIPMode = false;
    iLaunchMode = 0;
    bDMBInit = false;
    iAudioLevel = 0;
    dwPlayStartTick = 0;
    dwLastTouchTick = 0;
    iScanVideoCount = 0;
    iScanAudioCount = 0;
    bSlideImage = false;
    iSlideWidth = 0;
    iSlideHeight = 0;
    ClearSlideBuffer();
    CHInfo = nullptr;
    PlayerChannelTable() = ChannelInfo{};
    ResetChannelListState();
}
