// Starting the unit's other programs: the navigation application (from the
// first storage card, else the second), the FM transmitter program and,
// when it went, the middleware program, through the platform's
// shell-execute service. The player never waits for
// them; what they do once started is theirs.
#pragma once

constexpr char16_t kNaviPath1[] = u"\\Storage Card\\Wendmap_Orlu\\Bin\\Orlu_CAV.exe";
constexpr char16_t kNaviPath2[] = u"\\Storage Card2\\Wendmap_Orlu\\Bin\\Orlu_CAV.exe";
constexpr char16_t kFmtProgram[] = u"\\NAND FLASH\\Ex\\fmt.exe";
constexpr char16_t kMiddlewareProgram[] = u"\\ResidentFlash\\tdmb_mid_e.exe";

// Whether one of the two navigation paths names an existing file.
bool NaviExists();
// Launches the navigation application from the first path, else the
// second; true when one launch succeeded. Each attempt is logged.
bool LaunchNavi();
// Starts the FM transmitter program with "2" to switch the transmitter on
// (`on` 1) or "1" to switch it off (`on` 0). Logged; no result.
void LaunchFMT(int on);
// Starts the middleware program again after it went. Logged; true when it
// was started.
bool LaunchMiddleware();
