// C streams on device paths, as the player's run-time library opens them.
//
// _wfopen returns a real FILE*, used with fread, fwrite and fclose as usual.
// With the host store it is a plain host stream; with another store (the
// in-memory test double) it is a cookie stream over that store's file. On
// Windows it is always binary, and only the system's files can be streams.
//
// Modes: "r", "w", "a", each optionally with "+", and "b" or "t" which make
// no difference here. "r" needs an existing file; "w" creates or truncates;
// "a" creates and writes at the end. A failure returns nullptr, sets errno
// (ENOENT, EACCES, EEXIST, EINVAL) and the platform's last error.
#pragma once

#include <cstdio>

#include "platform/types.h"

FILE* _wfopen(LPCWSTR path, LPCWSTR mode);
