// The requests the player sends over the middleware link. Each is a thin
// call: build the payload, send it under the exec lock, read the reply.
// Every request fails softly with its failure value: 0 (status), 200
// (TDMB_CheckService) or no table (TDMB_GetChannelInfo).
#pragma once

#include <optional>

#include "channels/channel_info.h"
#include "channels/channel_plan.h"
#include "platform/types.h"

// Status requests: the middleware's status byte, non-zero = success.
BYTE TDMB_PlayService(int index, int band);
BYTE TDMB_StopService();
BYTE TDMB_StartSearch();
BYTE TDMB_CancelSearch();
BYTE TDMB_SetInitParam(DWORD value);
BYTE TDMB_SetVideoWindow(int x, int y, int width, int height);
BYTE TDMB_ShowVideo(BYTE show);
BYTE TDMB_SetColorKeyMode(BYTE mode);
BYTE TDMB_SetColorKey(COLORREF colour);
// Decoding of the video stream on (1) or off (0).
BYTE TDMB_SetDecoding(int decode);
BYTE TDMB_SetExitParam(DWORD value);
BYTE TDMB_SetFrequencyTable(const FrequencyEntry* rows, int count);
// The path with its terminator.
BYTE TDMB_SetDataPath(LPCWSTR path);
BYTE TDMB_PrepareService();
// Mapped logarithmically (MapAudioLevel); a level outside 0 to 65535 sends
// nothing and gives 0.
BYTE TDMB_SetAudioLevel(int level);

// The middleware's signed answer, or 200 when it could not be asked or
// answered status 0.
int TDMB_CheckService(int index, int band);

// Fills the player's table (PlayerChannelTable) from the middleware and
// returns it; an unsuccessful reply leaves it all zeros. Null only when no
// middleware window is known. The service counts are clamped on arrival.
ChannelInfo* TDMB_GetChannelInfo();

// The colour key pair: TDMB_SetColorKey (0), then TDMB_SetColorKeyMode (1).
void TDMB_ScreenColorKey();

// The value TDMB_SetAudioLevel sends for a level, none outside 0 to 65535.
std::optional<DWORD> MapAudioLevel(int level);
