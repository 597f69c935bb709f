// Device paths: the unit's file names, mapped into the device root.
//
// A device path names a file of the unit, "\NAND FLASH\Channel_DMB.dat" or
// "Windows\effect.wav". With or without its leading backslash it is taken
// from the device root (the unit has no current folder), so both examples
// map to <root>/NAND FLASH/Channel_DMB.dat and <root>/Windows/effect.wav.
//
// Rules, chosen so that no device path ever reaches a host file outside the
// root:
// - '\' separates components; '/' inside a path does too, as on the platform.
// - Doubled separators, a trailing separator and "." components are ignored;
//   a path of only "\" names the root folder itself; an empty path names
//   nothing (ERROR_PATH_NOT_FOUND).
// - Refused with ERROR_INVALID_NAME, because they are host or network paths
//   rather than device paths: a path starting with '/' (a host-absolute path
//   passed by mistake), a path starting with two separators (a network
//   name), any ':' (drive letters such as "C:\x" and stream names), control
//   characters and the characters < > " | ? * that the platform forbids in
//   file names.
// - Refused with ERROR_ACCESS_DENIED, because they lead out of the root: a
//   ".." component anywhere, and a symbolic link inside the root whose target
//   lies outside it or cannot be resolved. Links that stay inside the root are
//   followed.
// - Names compare as the host file system compares them: on the usual Linux
//   file systems exactly, so "\nand flash" is not "\NAND FLASH". The unit's
//   own names are always spelled the same way, so nothing relies on folding.
//
// The link check looks at the folders as they are at mapping time. The host
// file store then opens the mapped path following no link at all, so a link
// planted between the check and the use is refused too (host_file_store.h).
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/types.h"

namespace platform {

// Splits a device path into its components by the rules above. Returns
// ERROR_SUCCESS or the refusal; an empty component list is the root.
DWORD SplitDevicePath(std::u16string_view devicePath, std::vector<std::u16string>& components);

// The host path of a device path below `root` (an existing folder), with
// links inside the root resolved. Returns ERROR_SUCCESS or the refusal.
DWORD MapDevicePath(const std::filesystem::path& root, std::u16string_view devicePath,
                    std::filesystem::path& hostPath);

// The same below the unit's device root.
DWORD MapDevicePath(std::u16string_view devicePath, std::filesystem::path& hostPath);

}  // namespace platform
