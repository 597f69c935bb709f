// The registry store's own reading of its file: rows another process (or a
// person with the sqlite3 tool) left in registry.db, with any type, any data
// (a blob, a text, nothing) and any names, read back through the registry
// calls with buffers of every size, through the tools' key paths and
// descriptions, and as the player reads the shell's "mute state".
#include <sqlite3.h>

#include <cstdlib>
#include <memory>

#include "device/settings.h"
#include "platform/kernel/text.h"
#include "platform/kernel/unit.h"
#include "platform/storage/registry.h"
#include "platform/storage/registry_store.h"
#include "platform/storage/registry_tools.h"
#include "platform/storage/sqlite_registry_store.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

using namespace platform;

constexpr std::size_t kMaxName = 40;
constexpr std::size_t kMaxData = 64;

// Writes one value row as an outside writer would, with the folded names
// the store looks for, so the store reads exactly these bytes.
void WriteRow(sqlite3* db, fuzzsupport::Input& in) {
    const std::vector<std::uint8_t> nameBytes = in.Bytes(in.U8() % (kMaxName + 1));
    const std::string spelled(nameBytes.begin(), nameBytes.end());
    const std::uint8_t control = in.U8();
    const sqlite3_int64 type = static_cast<std::int32_t>(in.U32());
    const std::vector<std::uint8_t> data = in.Bytes(in.U8() % (kMaxData + 1));

    // Half the rows are the shell's value, the rest have names of the fuzzer's.
    const std::u16string name = (control & 1) != 0 ? std::u16string(kMuteValue) : FromUtf8(spelled);
    const std::string folded = ToUtf8(FoldRegistryName(name));
    const std::string keyFolded = ToUtf8(FoldRegistryName(kShellMuteKey));
    sqlite3_exec(db, "DELETE FROM registry_values", nullptr, nullptr, nullptr);
    sqlite3_stmt* insert = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT OR REPLACE INTO registry_values "
                       "(root, key_folded, folded, name, type, data) VALUES (1, ?, ?, ?, ?, ?)",
                       -1, &insert, nullptr);
    sqlite3_bind_text(insert, 1, keyFolded.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(insert, 2, folded.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(insert, 3, spelled.data(), static_cast<int>(spelled.size()),
                      SQLITE_TRANSIENT);
    sqlite3_bind_int64(insert, 4, type);
    if ((control & 2) != 0) {
        // Stored as text, which the store never writes itself.
        sqlite3_bind_text(insert, 5, reinterpret_cast<const char*>(data.data()),
                          static_cast<int>(data.size()), SQLITE_TRANSIENT);
    } else {
        sqlite3_bind_blob(insert, 5, data.data(), static_cast<int>(data.size()), SQLITE_TRANSIENT);
    }
    sqlite3_step(insert);
    sqlite3_finalize(insert);
}

void ReadBack(const std::u16string& name, const std::vector<std::uint8_t>& sizes) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CURRENT_USER, kShellMuteKey, 0, KEY_READ, &key) != ERROR_SUCCESS) {
        abort();  // the key row is written once and stays
    }
    DWORD type = 0;
    DWORD needed = 0;
    const LONG sized = RegQueryValueExW(key, name.c_str(), nullptr, &type, nullptr, &needed);
    for (const std::uint8_t pick : sizes) {
        DWORD capacity = pick % (kMaxData + 2);
        auto buffer = std::make_unique<BYTE[]>(capacity == 0 ? 1 : capacity);
        const DWORD given = capacity;
        const LONG result =
            RegQueryValueExW(key, name.c_str(), nullptr, &type, buffer.get(), &capacity);
        if (result == ERROR_SUCCESS &&
            (capacity > given || sized != ERROR_SUCCESS || capacity != needed)) {
            abort();
        }
    }
    RegCloseKey(key);

    RegistryKeyPath path;
    if (ParseRegistryKeyPath(u"HKEY_CURRENT_USER\\Software\\Shell", path)) {
        DWORD valueType = 0;
        std::vector<BYTE> data;
        if (RegistryGetValue(path, name, valueType, data) == ERROR_SUCCESS) {
            DescribeRegistryValue(valueType, data);
        }
        DWORD number = 0;
        RegistryGetDword(path, name, number);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    fuzzsupport::QuietUnit();
    static SqliteRegistryStore store(UnitRoot() / "registry.db");
    static sqlite3* outside = [] {
        InstallRegistryStore(&store);
        bool created = false;
        if (store.CreateKey(RegistryRoot::kCurrentUser, kShellMuteKey, created) != ERROR_SUCCESS) {
            abort();
        }
        sqlite3* db = nullptr;
        if (sqlite3_open((UnitRoot() / "registry.db").c_str(), &db) != SQLITE_OK) {
            abort();
        }
        sqlite3_busy_timeout(db, 1000);
        return db;
    }();

    fuzzsupport::Input in(data, size);
    const std::vector<std::uint8_t> sizes = in.Bytes(4);
    const std::uint8_t nameLength = in.U8() % (kMaxName + 1);
    const std::vector<std::uint8_t> nameBytes = in.Bytes(nameLength);
    WriteRow(outside, in);
    const std::u16string name = FromUtf8(std::string(nameBytes.begin(), nameBytes.end()));
    ReadBack(std::u16string(kMuteValue), sizes);
    ReadBack(name, sizes);
    LoadShellMuteState();

    // A key path as devctl takes it from its command line.
    const std::vector<std::uint8_t> pathBytes = in.Rest();
    RegistryKeyPath path;
    ParseRegistryKeyPath(FromUtf8(std::string(pathBytes.begin(), pathBytes.end())), path);
    return 0;
}
