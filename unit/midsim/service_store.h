// The service lists the simulator keeps in the player's data folder, so
// that a scan's result survives a restart.
//
// One file, "tdmb_services.dat", in the data folder (a device path, the one
// TDMB_SetDataPath names): an 8-byte tag "MIDSVC01" followed by the channel
// information table exactly as TDMB_GetChannelInfo returns it. A file that
// is missing, of another size or with another tag counts as no lists; the
// counts of a read table are checked against the table's capacity.
// Writing replaces the file through a temporary one, so a crash leaves the
// old lists or the new ones, never half of each.
#pragma once

#include <filesystem>
#include <string>

#include "channels/channel_info.h"

namespace midsim {

inline constexpr char16_t kDefaultDataFolder[] = u"\\NAND FLASH";
inline constexpr char16_t kStoreFileName[] = u"tdmb_services.dat";

class ServiceStore {
public:
    // False when the device path is refused (it would leave the root).
    bool SetFolder(std::u16string_view dataFolder);
    bool HasFile() const;
    // False, with an all-zero table, when there are no usable lists.
    bool Load(ChannelInfo& table) const;
    bool Save(const ChannelInfo& table) const;
    bool Remove() const;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

}  // namespace midsim
