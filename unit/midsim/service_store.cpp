/*
 * Keeps one scan result on disk across restarts. SetFolder maps the player's device path for the
 * data folder to a host file, and Load, Save, HasFile and Remove all work on that path; each of
 * Load, Save and Remove fails while the path is empty. The file is the tag followed by the raw
 * bytes of a ChannelInfo. Load accepts only a file of exactly that length whose tag matches and
 * whose counts fit the table. Save writes a sibling file first and then renames it over the old
 * one.
 */
#include "unit/midsim/service_store.h"

#include <cstring>
#include <fstream>
#include <system_error>

#include "platform/kernel/unit.h"
#include "platform/storage/device_path.h"
#include "platform/types.h"

namespace midsim {

namespace {

constexpr char kTag[8] = {'M', 'I', 'D', 'S', 'V', 'C', '0', '1'};
constexpr std::size_t kFileBytes = sizeof(kTag) + sizeof(ChannelInfo);

}  // namespace

bool ServiceStore::SetFolder(std::u16string_view dataFolder) {
    std::u16string devicePath(dataFolder);
    // A separator is added only when the folder lacks one, so a folder given with or without a
    // trailing backslash names the same file.
    if (devicePath.empty() || devicePath.back() != u'\\') {
        devicePath += u'\\';
    }
    devicePath += kStoreFileName;
    std::filesystem::path host;
    if (platform::MapDevicePath(platform::UnitRoot(), devicePath, host) != ERROR_SUCCESS) {
        return false;
    }
    path_ = host;
    return true;
}

bool ServiceStore::HasFile() const {
    std::error_code ec;
    return !path_.empty() && std::filesystem::is_regular_file(path_, ec);
}

bool ServiceStore::Load(ChannelInfo& table) const {
    std::memset(&table, 0, sizeof(table));
    if (path_.empty()) {
        return false;
    }
    std::ifstream in(path_, std::ios::binary);
    // One byte beyond the valid size, so a longer file reads kFileBytes + 1 bytes and fails the
    // count check just as a shorter one does.
    char bytes[kFileBytes + 1];
    in.read(bytes, sizeof(bytes));
    if (static_cast<std::size_t>(in.gcount()) != kFileBytes ||
        std::memcmp(bytes, kTag, sizeof(kTag)) != 0) {
        return false;
    }
    ChannelInfo read;
    std::memcpy(&read, bytes + sizeof(kTag), sizeof(read));
    if (read.dmbCount < 0 || read.dmbCount > link_protocol::kMaxDmbServices || read.dabCount < 0 ||
        read.dabCount > link_protocol::kMaxDabServices) {
        return false;
    }
    table = read;
    return true;
}

bool ServiceStore::Save(const ChannelInfo& table) const {
    if (path_.empty()) {
        return false;
    }
    std::error_code ec;
    std::filesystem::create_directories(path_.parent_path(), ec);
    std::filesystem::path temporary = path_;
    temporary += ".new";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out.write(kTag, sizeof(kTag));
        out.write(reinterpret_cast<const char*>(&table), sizeof(table));
        out.flush();
        if (!out) {
            return false;
        }
    }
    std::filesystem::rename(temporary, path_, ec);
    return !ec;
}

bool ServiceStore::Remove() const {
    std::error_code ec;
    return !path_.empty() && std::filesystem::remove(path_, ec) && !ec;
}

}  // namespace midsim
