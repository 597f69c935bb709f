// The registry calls, run against the unit's SQLite registry and against the
// in-memory double, which the player's tests use in its place.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/storage/memory_registry_store.h"
#include "platform/storage/registry.h"
#include "platform/storage/registry_store.h"
#include "platform/storage/registry_tools.h"
#include "platform/storage/sqlite_registry_store.h"
#include "tests/support/temp_unit.h"

namespace {

// Chooses the backend: kSqlite leaves nothing installed, so the calls use the SQLite file in the
// unit's root; kMemory installs the double.
enum class Store { kSqlite, kMemory };

// Opens or creates a key for the length of a test step.
class Key {
public:
    ~Key() {
        if (key_ != nullptr) {
            RegCloseKey(key_);
        }
    }
    LONG Create(HKEY root, LPCWSTR path, DWORD* disposition = nullptr) {
        // When disposition is non-null it receives REG_CREATED_NEW_KEY or REG_OPENED_EXISTING_KEY.
        return RegCreateKeyExW(root, path, 0, nullptr, REG_OPTION_NON_VOLATILE, 0, nullptr, &key_,
                               disposition);
    }
    LONG Open(HKEY root, LPCWSTR path) { return RegOpenKeyExW(root, path, 0, 0, &key_); }
    HKEY get() const { return key_; }

private:
    HKEY key_ = nullptr;
};

// Stores the value's four bytes in memory order with type REG_DWORD; the expectations below read 1
// back as {1, 0, 0, 0}.
LONG SetDword(HKEY key, LPCWSTR name, DWORD value) {
    return RegSetValueExW(key, name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&value),
                          sizeof value);
}

class Registry : public ::testing::TestWithParam<Store> {
protected:
    void SetUp() override {
        if (GetParam() == Store::kMemory) {
            memory = std::make_unique<platform::MemoryRegistryStore>();
            platform::InstallRegistryStore(memory.get());
        }
    }
    // Uninstalling the double means a later SQLite run does not reach a store that is about to be
    // destroyed.
    void TearDown() override { platform::InstallRegistryStore(nullptr); }

    testsupport::TempUnit unit;
    std::unique_ptr<platform::MemoryRegistryStore> memory;
};

// The steps share one registry and run in order, so later steps depend on keys that earlier ones
// created. The first open fails because nothing exists yet; after "Software\Teluvar\DMB" is
// created, an uppercase create reports REG_OPENED_EXISTING_KEY and its parent opens.
TEST_P(Registry, KeyPathsLeadingBackslashAndCase) {
    // A 256-character name, which creation refuses.
    const std::u16string longName(256, u'k');
    const struct {
        bool create;
        std::u16string path;
        LONG result;
        DWORD disposition;  // for successful creations
    } steps[] = {
        {false, u"Software\\Teluvar", ERROR_FILE_NOT_FOUND, 0},
        {true, u"Software\\Teluvar\\DMB", ERROR_SUCCESS, REG_CREATED_NEW_KEY},
        {true, u"SOFTWARE\\teluvar\\dmb", ERROR_SUCCESS, REG_OPENED_EXISTING_KEY},
        // The keys above a created key exist too.
        {false, u"software\\TELUVAR", ERROR_SUCCESS, 0},
        {true, u"Software\\Teluvar\\", ERROR_SUCCESS, REG_OPENED_EXISTING_KEY},
        // Case folds beyond ASCII too, as the platform compares names.
        {true, u"Software\\\u00C4rger", ERROR_SUCCESS, REG_CREATED_NEW_KEY},
        {false, u"SOFTWARE\\\u00E4RGER", ERROR_SUCCESS, 0},
        // Creation refuses a leading backslash; opening ignores one.
        {true, u"\\Software\\Shell", ERROR_INVALID_PARAMETER, 0},
        {false, u"\\Software\\Shell", ERROR_FILE_NOT_FOUND, 0},
        {true, u"Software\\Shell", ERROR_SUCCESS, REG_CREATED_NEW_KEY},
        {false, u"\\Software\\Shell", ERROR_SUCCESS, 0},
        {false, u"\\\\Software\\Shell", ERROR_INVALID_PARAMETER, 0},
        {true, u"Software\\\\Shell", ERROR_INVALID_PARAMETER, 0},
        {true, u"Software\\" + longName, ERROR_INVALID_PARAMETER, 0},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(std::string(step.path.begin(), step.path.end()) +
                     (step.create ? " (create)" : " (open)"));
        Key key;
        DWORD disposition = 0;
        const LONG result = step.create
                                ? key.Create(HKEY_CURRENT_USER, step.path.c_str(), &disposition)
                                : key.Open(HKEY_CURRENT_USER, step.path.c_str());
        EXPECT_EQ(result, step.result);
        // A Key holds a handle exactly when its call succeeded, so failures leave nothing to
        // close.
        EXPECT_EQ(key.get() != nullptr, result == ERROR_SUCCESS);
        if (step.create && result == ERROR_SUCCESS) {
            EXPECT_EQ(disposition, step.disposition);
        }
    }
}

// One handle creates the key, and a second one, opened with a leading backslash, writes "volume".
// The read through the first handle as "Volume" shows that both reach the same key and that value
// names ignore case.
TEST_P(Registry, ThePlayersVolumeReachesTheShellsKey) {
    Key shell;
    ASSERT_EQ(shell.Create(HKEY_CURRENT_USER, u"Software\\Shell"), ERROR_SUCCESS);
    {
        Key player;
        ASSERT_EQ(player.Open(HKEY_CURRENT_USER, u"\\Software\\Shell"), ERROR_SUCCESS);
        // The inner scope closes the writer's handle before the read, so the value must stay
        // visible through the other handle.
        ASSERT_EQ(SetDword(player.get(), u"volume", 7), ERROR_SUCCESS);
    }
    DWORD type = 0;
    DWORD volume = 0;
    DWORD size = sizeof volume;
    EXPECT_EQ(RegQueryValueExW(shell.get(), u"Volume", nullptr, &type,
                               reinterpret_cast<BYTE*>(&volume), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(type, REG_DWORD);
    EXPECT_EQ(volume, 7u);
    // The other root is another registry.
    Key machine;
    EXPECT_EQ(machine.Open(HKEY_LOCAL_MACHINE, u"Software\\Shell"), ERROR_FILE_NOT_FOUND);
}

// "PIP" and then "pip" write the same value, so it reads back 0. A null name sets the default
// value, read back under u"". A REG_DWORD given only 3 bytes is refused.
TEST_P(Registry, ValuesKeepTypeAndBytesAndNamesIgnoreCase) {
    Key key;
    ASSERT_EQ(key.Create(HKEY_CURRENT_USER, u"Software\\Teluvar\\DMB"), ERROR_SUCCESS);
    ASSERT_EQ(SetDword(key.get(), u"PIP", 1), ERROR_SUCCESS);
    ASSERT_EQ(SetDword(key.get(), u"pip", 0), ERROR_SUCCESS);  // the same value
    const BYTE binary[] = {0x01, 0x00, 0xFF};
    ASSERT_EQ(RegSetValueExW(key.get(), u"mute state", 0, REG_BINARY, binary, sizeof binary),
              ERROR_SUCCESS);
    const char16_t text[] = u"Orlu";
    ASSERT_EQ(RegSetValueExW(key.get(), nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(text),
                             sizeof text),
              ERROR_SUCCESS);
    EXPECT_EQ(RegSetValueExW(key.get(), u"short", 0, REG_DWORD, binary, 3),
              ERROR_INVALID_PARAMETER);

    const struct {
        LPCWSTR name;
        DWORD type;
        std::vector<BYTE> data;
    } expected[] = {
        {u"PIP", REG_DWORD, {0, 0, 0, 0}},
        {u"MUTE STATE", REG_BINARY, {0x01, 0x00, 0xFF}},
        {u"", REG_SZ, {'O', 0, 'r', 0, 'l', 0, 'u', 0, 0, 0}},
    };
    for (const auto& value : expected) {
        DWORD type = 0;
        // The 32-byte buffer is larger than every value; size comes back as the stored length, and
        // resize trims the vector to it.
        std::vector<BYTE> data(32);
        DWORD size = static_cast<DWORD>(data.size());
        EXPECT_EQ(RegQueryValueExW(key.get(), value.name, nullptr, &type, data.data(), &size),
                  ERROR_SUCCESS);
        data.resize(size);
        EXPECT_EQ(type, value.type);
        EXPECT_EQ(data, value.data);
    }

    // Deleting ignores case too, so "Pip" removes "PIP" and the second delete finds nothing.
    EXPECT_EQ(RegDeleteValueW(key.get(), u"Pip"), ERROR_SUCCESS);
    EXPECT_EQ(RegDeleteValueW(key.get(), u"PIP"), ERROR_FILE_NOT_FOUND);
    DWORD size = 0;
    EXPECT_EQ(RegQueryValueExW(key.get(), u"PIP", nullptr, nullptr, nullptr, &size),
              ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegQueryValueExW(key.get(), u"absent", nullptr, nullptr, nullptr, &size),
              ERROR_FILE_NOT_FOUND);
}

TEST_P(Registry, QueryBufferSizeRules) {
    Key key;
    ASSERT_EQ(key.Create(HKEY_CURRENT_USER, u"Software\\Shell"), ERROR_SUCCESS);
    const std::vector<BYTE> twelve = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    ASSERT_EQ(RegSetValueExW(key.get(), u"mute state", 0, REG_BINARY, twelve.data(), 12),
              ERROR_SUCCESS);

    // A null data pointer asks for the size.
    DWORD type = 0;
    DWORD size = 0;
    EXPECT_EQ(RegQueryValueExW(key.get(), u"mute state", nullptr, &type, nullptr, &size),
              ERROR_SUCCESS);
    EXPECT_EQ(size, 12u);
    EXPECT_EQ(type, REG_BINARY);

    // LoadShellMuteState's zeroed 10-byte buffer: too small, needed size stored.
    BYTE buffer[10] = {};
    size = sizeof buffer;
    EXPECT_EQ(RegQueryValueExW(key.get(), u"mute state", nullptr, &type, buffer, &size),
              ERROR_MORE_DATA);
    // On ERROR_MORE_DATA, size is overwritten with the needed 12, so the caller can retry with a
    // buffer that big.
    EXPECT_EQ(size, 12u);

    BYTE exact[12] = {};
    size = sizeof exact;
    EXPECT_EQ(RegQueryValueExW(key.get(), u"mute state", nullptr, &type, exact, &size),
              ERROR_SUCCESS);
    EXPECT_EQ(std::vector<BYTE>(exact, exact + 12), twelve);

    // Data without a size, or a reserved pointer, is a caller error.
    EXPECT_EQ(RegQueryValueExW(key.get(), u"mute state", nullptr, &type, exact, nullptr),
              ERROR_INVALID_PARAMETER);
    DWORD reserved = 0;
    EXPECT_EQ(RegQueryValueExW(key.get(), u"mute state", &reserved, &type, nullptr, &size),
              ERROR_INVALID_PARAMETER);
}

// Subkey paths are resolved relative to the handle given. Opening "" on a key returns a new handle
// to that same key, different from the original.
TEST_P(Registry, HandlesAreCheckedAndSubkeysOpenRelativeToThem) {
    Key teluvar;
    ASSERT_EQ(teluvar.Create(HKEY_CURRENT_USER, u"Software\\Teluvar"), ERROR_SUCCESS);
    Key dmb;
    ASSERT_EQ(dmb.Create(teluvar.get(), u"DMB"), ERROR_SUCCESS);
    ASSERT_EQ(SetDword(dmb.get(), u"PIP", 1), ERROR_SUCCESS);
    Key again;
    ASSERT_EQ(again.Open(HKEY_CURRENT_USER, u"Software\\Teluvar\\DMB"), ERROR_SUCCESS);
    DWORD value = 0;
    DWORD size = sizeof value;
    EXPECT_EQ(RegQueryValueExW(again.get(), u"PIP", nullptr, nullptr,
                               reinterpret_cast<BYTE*>(&value), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(value, 1u);
    Key self;
    EXPECT_EQ(self.Open(again.get(), u""), ERROR_SUCCESS);
    EXPECT_NE(self.get(), again.get());

    HKEY closed = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_CURRENT_USER, u"Software", 0, 0, &closed), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(closed), ERROR_SUCCESS);
    // The second close fails, and the closed handle can no longer be written through.
    EXPECT_EQ(RegCloseKey(closed), ERROR_INVALID_HANDLE);
    EXPECT_EQ(SetDword(closed, u"x", 1), ERROR_INVALID_HANDLE);
    // Closing a predefined root succeeds but leaves it usable, as the two calls after it show.
    EXPECT_EQ(RegCloseKey(HKEY_CURRENT_USER), ERROR_SUCCESS);
    // Values directly under the root key work too, and the root stays usable.
    EXPECT_EQ(SetDword(HKEY_CURRENT_USER, u"top", 3), ERROR_SUCCESS);
    EXPECT_EQ(RegQueryValueExW(HKEY_CURRENT_USER, u"TOP", nullptr, nullptr, nullptr, &size),
              ERROR_SUCCESS);
}

// HKCU and the full HKEY_LOCAL_MACHINE name are accepted in any case, a path with a leading
// backslash defaults to HKEY_CURRENT_USER, and other roots such as HKEY_USERS are rejected. The
// tool calls then take the parsed path on each call.
TEST_P(Registry, ToolCallsNameKeysByPath) {
    platform::RegistryKeyPath path;
    ASSERT_TRUE(platform::ParseRegistryKeyPath(u"HKCU\\Software\\Teluvar", path));
    EXPECT_EQ(path.root, HKEY_CURRENT_USER);
    EXPECT_EQ(path.subKey, u"Software\\Teluvar");
    ASSERT_TRUE(platform::ParseRegistryKeyPath(u"hkey_local_machine\\Comm", path));
    EXPECT_EQ(path.root, HKEY_LOCAL_MACHINE);
    EXPECT_FALSE(platform::ParseRegistryKeyPath(u"HKEY_USERS\\x", path));
    ASSERT_TRUE(platform::ParseRegistryKeyPath(u"\\Software\\Shell", path));
    EXPECT_EQ(path.root, HKEY_CURRENT_USER);
    EXPECT_EQ(path.subKey, u"Software\\Shell");

    EXPECT_EQ(platform::RegistrySetDword(path, u"volume", 9), ERROR_SUCCESS);
    DWORD value = 0;
    EXPECT_EQ(platform::RegistryGetDword(path, u"VOLUME", value), ERROR_SUCCESS);
    EXPECT_EQ(value, 9u);
    DWORD type = 0;
    std::vector<BYTE> data;
    EXPECT_EQ(platform::RegistryGetValue(path, u"volume", type, data), ERROR_SUCCESS);
    // A DWORD shows in decimal and hex, binary as lowercase hex bytes separated by spaces, and
    // REG_SZ as text without its terminator.
    EXPECT_EQ(platform::DescribeRegistryValue(type, data), "REG_DWORD 9 (0x9)");
    EXPECT_EQ(platform::DescribeRegistryValue(REG_BINARY, {0x01, 0xAB}), "REG_BINARY 01 ab");
    EXPECT_EQ(platform::DescribeRegistryValue(REG_SZ, {'h', 0, 'i', 0, 0, 0}), "REG_SZ hi");
    EXPECT_EQ(platform::RegistryDeleteValue(path, u"volume"), ERROR_SUCCESS);
    EXPECT_EQ(platform::RegistryGetDword(path, u"volume", value), ERROR_FILE_NOT_FOUND);
    // A missing key reports ERROR_FILE_NOT_FOUND, the same as a missing value.
    EXPECT_EQ(platform::RegistryGetDword({HKEY_CURRENT_USER, u"Absent"}, u"x", value),
              ERROR_FILE_NOT_FOUND);
}

INSTANTIATE_TEST_SUITE_P(BothStores, Registry, ::testing::Values(Store::kSqlite, Store::kMemory),
                         [](const auto& info) {
                             return info.param == Store::kSqlite ? "Sqlite" : "Memory";
                         });

// Runs `body` in a forked child; returns its exit status.
template <typename Body>
pid_t StartChild(Body body) {
    const pid_t pid = fork();
    if (pid == 0) {
        // _exit passes body's result on as the exit status and skips atexit handlers and static
        // destructors, so the child never runs the parent's test teardown.
        _exit(body());
    }
    return pid;
}

int ExitStatus(pid_t pid) {
    int status = 0;
    waitpid(pid, &status, 0);
    // waitpid blocks until the child ends; a child killed by a signal gives -1, which never
    // matches the 0 expected.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Two children write 150 distinct names each to the same key at the same time. Afterwards every
// value must read back, so "p7" must hold 'p' * 1000 + 7.
TEST(SqliteRegistry, TwoProcessesWritingAtOnceLoseNoWrite) {
    testsupport::TempUnit unit;
    // The parent's own connection is open before the fork: each child must
    // open its own rather than use the inherited one.
    ASSERT_EQ(platform::RegistrySetDword({HKEY_CURRENT_USER, u"Software\\Shell"}, u"seed", 1),
              ERROR_SUCCESS);

    constexpr int kValuesPerWriter = 150;
    auto writer = [](char16_t prefix) {
        return [prefix] {
            int failures = 0;
            for (int i = 0; i < kValuesPerWriter; ++i) {
                std::u16string name(1, prefix);
                // Widens each ASCII digit, so i = 42 with prefix 'p' gives u"p42".
                for (const char c : std::to_string(i)) {
                    name += static_cast<char16_t>(c);
                }
                const DWORD value = static_cast<DWORD>(prefix) * 1000 + i;
                // Open and close each time, as the player and the shell do.
                if (platform::RegistrySetDword({HKEY_CURRENT_USER, u"Software\\Shell"}, name,
                                               value) != ERROR_SUCCESS) {
                    ++failures;
                }
            }
            // Failures are counted instead of stopping at the first, and the child exits 0 only if
            // every write succeeded.
            return failures == 0 ? 0 : 1;
        };
    };
    const pid_t player = StartChild(writer(u'p'));
    const pid_t shell = StartChild(writer(u's'));
    EXPECT_EQ(ExitStatus(player), 0);
    EXPECT_EQ(ExitStatus(shell), 0);

    // The parent reads only after both children have exited, so every write must already be
    // stored.
    for (const char16_t prefix : {u'p', u's'}) {
        for (int i = 0; i < kValuesPerWriter; ++i) {
            std::u16string name(1, prefix);
            for (const char c : std::to_string(i)) {
                name += static_cast<char16_t>(c);
            }
            DWORD value = 0;
            ASSERT_EQ(
                platform::RegistryGetDword({HKEY_CURRENT_USER, u"Software\\Shell"}, name, value),
                ERROR_SUCCESS);
            EXPECT_EQ(value, static_cast<DWORD>(prefix) * 1000 + i);
        }
    }
}

// Each round uses a new TempUnit, so it starts with no registry file, and all four children must
// succeed in creating and writing it; repeating ten rounds makes an overlap more likely.
TEST(SqliteRegistry, ProcessesOpeningANewRegistryAtOnceAllSucceed) {
    // At a unit's first start the player and the shell may create the file
    // and switch it to WAL at the same moment.
    constexpr int kRounds = 10;
    constexpr int kProcesses = 4;
    for (int round = 0; round < kRounds; ++round) {
        testsupport::TempUnit unit;
        std::vector<pid_t> writers;
        for (int i = 0; i < kProcesses; ++i) {
            writers.push_back(StartChild([i] {
                return platform::RegistrySetDword({HKEY_CURRENT_USER, u"Software\\Shell"},
                                                  u"volume", static_cast<DWORD>(i)) == ERROR_SUCCESS
                           ? 0
                           : 1;
            }));
        }
        for (const pid_t writer : writers) {
            ASSERT_EQ(ExitStatus(writer), 0) << "round " << round;
        }
    }
}

TEST(SqliteRegistry, ValuesPersistInTheUnitsRegistryFile) {
    testsupport::TempUnit unit;
    ASSERT_EQ(platform::RegistrySetDword({HKEY_CURRENT_USER, u"Software\\Teluvar"}, u"DM_FULL", 1),
              ERROR_SUCCESS);
    // The tool call must have created registry.db in the unit's root.
    EXPECT_TRUE(std::filesystem::exists(unit.root() / "registry.db"));
    // A new store on the same file, as a later run of the unit would open it.
    platform::SqliteRegistryStore later(unit.root() / "registry.db");
    platform::RegistryValue value;
    // QueryValue takes a RegistryRoot and a subkey path without the root; lowercase key and value
    // names still find what was written.
    ASSERT_EQ(later.QueryValue(platform::RegistryRoot::kCurrentUser, u"software\\teluvar",
                               u"dm_full", value),
              ERROR_SUCCESS);
    EXPECT_EQ(value.type, REG_DWORD);
    EXPECT_EQ(value.data, (std::vector<BYTE>{1, 0, 0, 0}));
}

}  // namespace
