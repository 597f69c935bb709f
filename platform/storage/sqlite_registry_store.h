// The registry in one SQLite file, shared by every process of the unit.
//
// The player and the device shell write it from separate processes at the
// same time. The file is in WAL mode with synchronous=FULL (a committed write
// survives a power cut), every change is one IMMEDIATE transaction (the
// writer takes the lock before it reads, so no writer works from a stale
// view), and a busy time-out makes a writer wait for the other instead of
// failing; the few conflicts SQLite reports without waiting (two processes
// creating the file at once) are retried for the same time. A write that
// still cannot get the lock fails with ERROR_BUSY; none is lost silently.
//
// Names are kept as UTF-8 text beside their folded form (the unique key), so
// the file can be read with the sqlite3 tool. A connection is never used in a
// process other than the one that opened it: after a fork the child opens
// its own (SQLite must not carry a connection across fork). Programs of the
// unit are started with exec and share nothing; a process that forks without
// exec must not do so while another of its threads is inside a registry call.
#pragma once

#include <filesystem>
#include <functional>
#include <mutex>

#include "platform/storage/registry_store.h"

struct sqlite3;

namespace platform {

class SqliteRegistryStore final : public RegistryStore {
public:
    // An empty file name follows the unit: <UnitRoot()>/registry.db, looked up
    // again on every call, so a process that changes its root changes registry.
    explicit SqliteRegistryStore(std::filesystem::path file = {});
    ~SqliteRegistryStore() override;
    SqliteRegistryStore(const SqliteRegistryStore&) = delete;
    SqliteRegistryStore& operator=(const SqliteRegistryStore&) = delete;

    LONG CreateKey(RegistryRoot root, std::u16string_view path, bool& created) override;
    LONG OpenKey(RegistryRoot root, std::u16string_view path) override;
    LONG SetValue(RegistryRoot root, std::u16string_view path, std::u16string_view name, DWORD type,
                  std::span<const BYTE> data) override;
    LONG QueryValue(RegistryRoot root, std::u16string_view path, std::u16string_view name,
                    RegistryValue& value) override;
    LONG DeleteValue(RegistryRoot root, std::u16string_view path,
                     std::u16string_view name) override;

private:
    // Runs `body` on an open connection inside one transaction (IMMEDIATE
    // when `write`), committing when it returns ERROR_SUCCESS.
    LONG Transaction(bool write, const std::function<LONG(sqlite3*)>& body);
    LONG Attempt(bool write, const std::function<LONG(sqlite3*)>& body);
    LONG Connect();
    void Disconnect();

    std::mutex mutex_;
    std::filesystem::path configuredFile_;
    std::filesystem::path openFile_;
    sqlite3* db_ = nullptr;
    int ownerPid_ = 0;
};

}  // namespace platform
