// The channel list view's own state: the rows of the page last drawn and
// the highlight that the OK button starts. The touch handlers read these;
// only DrawChannelList and SelectListRow change them.
#pragma once

#include <array>
#include <string>

constexpr int LIST_ROWS = 7;

struct ListRow {
    bool bUsed = false;
    // Index within the band's service array; -1 on an empty row.
    int iService = -1;
    // "[CH:%s] %s": channel label, then service name.
    std::u16string strText;
};

extern std::array<ListRow, LIST_ROWS> aListRows;
// The band shown: 1 television, 2 radio.
extern int iListMode;
// The highlighted row, 0 to 6, and its service index. Before any list is
// drawn they point at row 0 and service 0, the first service of the band.
extern int iListSelRow;
extern int iListSelService;

// The last page of a band with `serviceCount` services, counted from 0; an
// empty band still has its one page.
int ListMaxPage(int serviceCount);

// Back to the state of a process that has just started. For tests.
void ResetChannelListState();
