/*
 * Keeps the registry in two SQLite tables, one for keys and one for values, each keyed by root and
 * folded name so lookups ignore case while the first spelling is stored beside. Each public
 * operation hands a lambda to Transaction, which holds the mutex and repeats Attempt while it
 * reports ERROR_BUSY until the time-out has passed. Attempt connects (reopening when the file or
 * the process has changed), begins a transaction, runs the lambda and commits, or rolls back on
 * any error. Statement wraps preparation, positional binding and stepping, and ErrorFor turns
 * SQLite results into registry error codes.
 */
#include "platform/storage/sqlite_registry_store.h"

#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <thread>

#include "platform/kernel/text.h"
#include "platform/kernel/unit.h"
#include "platform/storage/registry.h"

namespace platform {

namespace {

// Used both as SQLite's busy time-out and as the deadline of the retry loop in Transaction.
constexpr int kBusyTimeoutMs = 10000;
constexpr auto kBusyRetryPause = std::chrono::milliseconds(5);
constexpr const char* kRegistryFileName = "registry.db";

// Values are tied to their key only through key_folded, the folded key path; SetValue checks that
// the key exists itself. WITHOUT ROWID stores each table ordered by its primary key.
constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS registry_keys ("
    "  root INTEGER NOT NULL, folded TEXT NOT NULL, path TEXT NOT NULL,"
    "  PRIMARY KEY (root, folded)) WITHOUT ROWID;"
    "CREATE TABLE IF NOT EXISTS registry_values ("
    "  root INTEGER NOT NULL, key_folded TEXT NOT NULL, folded TEXT NOT NULL,"
    "  name TEXT NOT NULL, type INTEGER NOT NULL, data BLOB NOT NULL,"
    "  PRIMARY KEY (root, key_folded, folded)) WITHOUT ROWID;";

// Masking reduces an extended result code to its primary one: 517 & 0xFF is 5, SQLITE_BUSY, so it
// becomes ERROR_BUSY. Codes not listed become ERROR_REGISTRY_IO_FAILED.
LONG ErrorFor(int sqliteResult) {
    switch (sqliteResult & 0xFF) {
        case SQLITE_OK:
        case SQLITE_DONE:
        case SQLITE_ROW:
            return ERROR_SUCCESS;
        case SQLITE_BUSY:
        case SQLITE_LOCKED:
            return ERROR_BUSY;
        case SQLITE_NOMEM:
            return ERROR_NOT_ENOUGH_MEMORY;
        case SQLITE_READONLY:
        case SQLITE_PERM:
        case SQLITE_CANTOPEN:
            return ERROR_ACCESS_DENIED;
        default:
            return ERROR_REGISTRY_IO_FAILED;
    }
}

// One prepared statement, finalized when it goes out of scope.
class Statement {
public:
    // A preparation failure is kept in result_, so later Binds leave it and Step returns it
    // without stepping; finalizing a null statement does nothing.
    Statement(sqlite3* db, const char* sql) {
        result_ = sqlite3_prepare_v2(db, sql, -1, &s_, nullptr);
    }
    ~Statement() { sqlite3_finalize(s_); }
    Statement(const Statement&) = delete;
    Statement& operator=(const Statement&) = delete;

    // Each Bind takes the next parameter index, starting at 1, so the calls must come in the order
    // of the ? marks in the SQL.
    Statement& Bind(int root) {
        Check(sqlite3_bind_int(s_, ++index_, root));
        return *this;
    }
    Statement& Bind(std::u16string_view text) {
        // The UTF-8 copy is a temporary that dies at the end of the statement; SQLITE_TRANSIENT
        // makes SQLite copy it first.
        Check(sqlite3_bind_text(s_, ++index_, ToUtf8(text).c_str(), -1, SQLITE_TRANSIENT));
        return *this;
    }
    Statement& Bind(std::span<const BYTE> data) {
        // A zero-length blob must still be a blob, not NULL.
        static const BYTE empty = 0;
        // A null pointer would bind NULL, which the NOT NULL data column refuses; a pointer to a
        // dummy byte with length 0 binds an empty blob.
        Check(sqlite3_bind_blob(s_, ++index_, data.empty() ? &empty : data.data(),
                                static_cast<int>(data.size()), SQLITE_TRANSIENT));
        return *this;
    }
    // SQLITE_ROW, SQLITE_DONE or an error.
    int Step() {
        if (result_ != SQLITE_OK) {
            return result_;
        }
        return sqlite3_step(s_);
    }
    sqlite3_stmt* get() { return s_; }

private:
    // Keeps the first failure and ignores every later result, so a chain of Binds ending in Step
    // reports where it first went wrong.
    void Check(int result) {
        if (result_ == SQLITE_OK) {
            result_ = result;
        }
    }
    sqlite3_stmt* s_ = nullptr;
    int result_ = SQLITE_OK;
    int index_ = 0;
};

int Execute(sqlite3* db, const char* sql) {
    return sqlite3_exec(db, sql, nullptr, nullptr, nullptr);
}

// The root key "" exists without a row; any other path is looked up by its folded form. SQLITE_ROW
// and SQLITE_DONE both map to ERROR_SUCCESS, and only ROW sets exists.
LONG KeyExists(sqlite3* db, RegistryRoot root, std::u16string_view path, bool& exists) {
    if (path.empty()) {
        exists = true;
        return ERROR_SUCCESS;
    }
    Statement query(db, "SELECT 1 FROM registry_keys WHERE root = ? AND folded = ?");
    const int result = query.Bind(static_cast<int>(root)).Bind(FoldRegistryName(path)).Step();
    exists = result == SQLITE_ROW;
    return ErrorFor(result);
}

}  // namespace

SqliteRegistryStore::SqliteRegistryStore(std::filesystem::path file)
    : configuredFile_(std::move(file)) {}

SqliteRegistryStore::~SqliteRegistryStore() {
    std::lock_guard lock(mutex_);
    Disconnect();
}

void SqliteRegistryStore::Disconnect() {
    // Closes only a connection opened by this process; db_ is cleared either way so Connect opens
    // a fresh one.
    if (db_ != nullptr && ownerPid_ == ::getpid()) {
        sqlite3_close_v2(db_);
    }
    // A connection inherited through fork is left alone: closing it here
    // could disturb the parent's locks and journal.
    db_ = nullptr;
}

// Reuses the connection only when this process opened it for the same file, which is worked out
// again on every call.
LONG SqliteRegistryStore::Connect() {
    const std::filesystem::path file =
        configuredFile_.empty() ? UnitRoot() / kRegistryFileName : configuredFile_;
    if (db_ != nullptr && ownerPid_ == ::getpid() && file == openFile_) {
        return ERROR_SUCCESS;
    }
    Disconnect();
    std::error_code ignored;
    // Errors are ignored here; a directory that cannot be made shows up as the open's failure.
    std::filesystem::create_directories(file.parent_path(), ignored);
    sqlite3* db = nullptr;
    int result =
        sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
    if (result == SQLITE_OK) {
        sqlite3_busy_timeout(db, kBusyTimeoutMs);
        result = Execute(db, "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;");
    }
    if (result == SQLITE_OK) {
        // The schema is created inside an IMMEDIATE transaction, so two processes opening a new
        // file at once create it one after the other.
        result = Execute(db, "BEGIN IMMEDIATE");
        if (result == SQLITE_OK) {
            result = Execute(db, kSchema);
            if (result == SQLITE_OK) {
                result = Execute(db, "COMMIT");
            }
            if (result != SQLITE_OK) {
                Execute(db, "ROLLBACK");
            }
        }
    }
    if (result != SQLITE_OK) {
        // sqlite3_open_v2 can return a handle even when it fails, and that handle must be closed
        // too.
        sqlite3_close_v2(db);
        return ErrorFor(result);
    }
    db_ = db;
    openFile_ = file;
    // Recording the pid lets a forked child see the mismatch and open its own connection.
    ownerPid_ = ::getpid();
    return ERROR_SUCCESS;
}

// Reads use a plain, deferred BEGIN and take no write lock; writes use IMMEDIATE. When the body
// fails or the commit fails, the rollback discards everything the body wrote, so a CreateKey that
// fails halfway leaves no parents behind.
LONG SqliteRegistryStore::Attempt(bool write, const std::function<LONG(sqlite3*)>& body) {
    if (const LONG error = Connect(); error != ERROR_SUCCESS) {
        return error;
    }
    if (const int result = Execute(db_, write ? "BEGIN IMMEDIATE" : "BEGIN"); result != SQLITE_OK) {
        return ErrorFor(result);
    }
    LONG error = body(db_);
    if (error == ERROR_SUCCESS) {
        if (const int result = Execute(db_, "COMMIT"); result != SQLITE_OK) {
            error = ErrorFor(result);
        }
    }
    if (error != ERROR_SUCCESS) {
        Execute(db_, "ROLLBACK");
    }
    return error;
}

// The mutex serialises this process's threads on the one shared connection. Each retry runs the
// whole body again, so every body resets its outputs before writing them.
LONG SqliteRegistryStore::Transaction(bool write, const std::function<LONG(sqlite3*)>& body) {
    std::lock_guard lock(mutex_);
    // SQLite answers some conflicts with SQLITE_BUSY without waiting (two
    // processes creating the file and switching it to WAL at once, a reader
    // meeting a recovery), so the whole attempt is repeated until the same
    // time-out as the busy handler's has passed.
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(kBusyTimeoutMs);
    LONG error = Attempt(write, body);
    while (error == ERROR_BUSY && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(kBusyRetryPause);
        error = Attempt(write, body);
    }
    return error;
}

// Inserts every prefix that ends at a backslash or at the end: "A\B\C" inserts "A", "A\B" and
// "A\B\C". INSERT OR IGNORE leaves existing rows, and their first spelling, untouched. An empty
// path runs no insert and reports created as false.
LONG SqliteRegistryStore::CreateKey(RegistryRoot root, std::u16string_view path, bool& created) {
    return Transaction(true, [&](sqlite3* db) -> LONG {
        created = false;
        for (std::size_t end = 1; end <= path.size(); ++end) {
            if (end != path.size() && path[end] != u'\\') {
                continue;
            }
            const std::u16string_view prefix = path.substr(0, end);
            Statement insert(db,
                             "INSERT OR IGNORE INTO registry_keys (root, folded, path) "
                             "VALUES (?, ?, ?)");
            const int result = insert.Bind(static_cast<int>(root))
                                   .Bind(FoldRegistryName(prefix))
                                   .Bind(prefix)
                                   .Step();
            if (result != SQLITE_DONE) {
                return ErrorFor(result);
            }
            // Overwritten on every pass, so only the last insert, the key itself, decides created.
            created = sqlite3_changes(db) > 0;
        }
        return ERROR_SUCCESS;
    });
}

LONG SqliteRegistryStore::OpenKey(RegistryRoot root, std::u16string_view path) {
    return Transaction(false, [&](sqlite3* db) -> LONG {
        bool exists = false;
        const LONG error = KeyExists(db, root, path, exists);
        return error != ERROR_SUCCESS ? error : exists ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
    });
}

// The existence check and the upsert run in one IMMEDIATE transaction, so no other writer can come
// between them. On conflict only type and data change; the stored name keeps its first spelling.
LONG SqliteRegistryStore::SetValue(RegistryRoot root, std::u16string_view path,
                                   std::u16string_view name, DWORD type,
                                   std::span<const BYTE> data) {
    return Transaction(true, [&](sqlite3* db) -> LONG {
        bool exists = false;
        if (const LONG error = KeyExists(db, root, path, exists); error != ERROR_SUCCESS) {
            return error;
        }
        if (!exists) {
            return ERROR_KEY_DELETED;
        }
        Statement upsert(db,
                         "INSERT INTO registry_values (root, key_folded, folded, name, type, data) "
                         "VALUES (?, ?, ?, ?, ?, ?) ON CONFLICT (root, key_folded, folded) "
                         "DO UPDATE SET type = excluded.type, data = excluded.data");
        // The type goes in through int and comes back through int64: 0xFFFFFFFF is stored as -1
        // and reads back as 0xFFFFFFFF.
        const int result = upsert.Bind(static_cast<int>(root))
                               .Bind(FoldRegistryName(path))
                               .Bind(FoldRegistryName(name))
                               .Bind(name)
                               .Bind(static_cast<int>(type))
                               .Bind(data)
                               .Step();
        return ErrorFor(result);
    });
}

LONG SqliteRegistryStore::QueryValue(RegistryRoot root, std::u16string_view path,
                                     std::u16string_view name, RegistryValue& value) {
    // The key's existence is not checked separately: a missing key and a missing value both leave
    // no row and give ERROR_FILE_NOT_FOUND.
    return Transaction(false, [&](sqlite3* db) -> LONG {
        Statement query(db,
                        "SELECT type, data FROM registry_values "
                        "WHERE root = ? AND key_folded = ? AND folded = ?");
        const int result = query.Bind(static_cast<int>(root))
                               .Bind(FoldRegistryName(path))
                               .Bind(FoldRegistryName(name))
                               .Step();
        if (result == SQLITE_DONE) {
            return ERROR_FILE_NOT_FOUND;
        }
        if (result != SQLITE_ROW) {
            return ErrorFor(result);
        }
        value.type = static_cast<DWORD>(sqlite3_column_int64(query.get(), 0));
        // The blob is fetched before its size, in the order SQLite asks for; an empty blob has
        // size 0, so nothing is copied.
        const auto* bytes = static_cast<const BYTE*>(sqlite3_column_blob(query.get(), 1));
        const int size = sqlite3_column_bytes(query.get(), 1);
        value.data.assign(bytes, bytes + size);
        return ERROR_SUCCESS;
    });
}

LONG SqliteRegistryStore::DeleteValue(RegistryRoot root, std::u16string_view path,
                                      std::u16string_view name) {
    return Transaction(true, [&](sqlite3* db) -> LONG {
        Statement remove(db,
                         "DELETE FROM registry_values "
                         "WHERE root = ? AND key_folded = ? AND folded = ?");
        const int result = remove.Bind(static_cast<int>(root))
                               .Bind(FoldRegistryName(path))
                               .Bind(FoldRegistryName(name))
                               .Step();
        if (result != SQLITE_DONE) {
            return ErrorFor(result);
        }
        // No deleted row, whether the value or its key is missing, gives ERROR_FILE_NOT_FOUND.
        return sqlite3_changes(db) > 0 ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
    });
}

}  // namespace platform
