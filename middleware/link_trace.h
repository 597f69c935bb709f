// The link's words for the unit's message trace (docs/trace.md): the names
// of its requests on the middleware's window and of its notifications on
// the player's, and for every request answered, its payload and reply in
// short. The window server routes the request messages but cannot see the
// link sections; the link can, so it says what they held.
#pragma once

#include "platform/types.h"

// Names the link's messages for the trace, once both windows are known.
void NameLinkMessages(HWND middleware, HWND player);
// A request about to be sent to `middleware`, its payload as written.
void TraceLinkRequest(HWND middleware, UINT message, const void* payload, DWORD length);
// The reply to it, just read: its status and the data copied (none for a
// status-only request). Sends the note; without a request pending, nothing.
void TraceLinkReply(BYTE status, const void* data, DWORD length);
