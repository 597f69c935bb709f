// Per-thread last error, as the platform keeps it.
#pragma once

#include "platform/types.h"

DWORD GetLastError();
void SetLastError(DWORD error);
