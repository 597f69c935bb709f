// The file calls and C streams, run against the host store (below a
// throw-away device root) and against the in-memory double: the player's
// tests rely on the double answering exactly as the host does.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "platform/kernel/last_error.h"
#include "platform/storage/file_store.h"
#include "platform/storage/files.h"
#include "platform/storage/memory_file_store.h"
#include "platform/storage/streams.h"
#include "tests/support/temp_unit.h"

namespace {

// Chooses the backend for each parameterized run: kHost uses the real file system below the
// TempUnit root, and kMemory installs a MemoryFileStore in its place.
enum class Store { kHost, kMemory };

// Copies the raw chars with no terminator, so "abc" becomes exactly three bytes; this is the form
// ReplaceFileContents takes.
std::vector<std::byte> Bytes(std::string_view text) {
    std::vector<std::byte> bytes(text.size());
    std::memcpy(bytes.data(), text.data(), text.size());
    return bytes;
}

// Every TEST_P here runs once per Store value, so each expectation has to hold in the same way for
// the host store and for the memory double.
class FileCalls : public ::testing::TestWithParam<Store> {
protected:
    // Both branches make "\NAND FLASH" exist first, because creating a file in a missing folder
    // fails with ERROR_PATH_NOT_FOUND and no call creates folders.
    void SetUp() override {
        if (GetParam() == Store::kMemory) {
            memory = std::make_unique<platform::MemoryFileStore>();
            memory->AddFolder(u"\\NAND FLASH");
            // The double is installed by raw pointer, and the fixture's unique_ptr keeps it alive
            // until TearDown uninstalls it.
            platform::InstallFileStore(memory.get());
        } else {
            std::filesystem::create_directories(unit.root() / "NAND FLASH");
        }
    }
    // TearDown runs before the members are destroyed, so the store is uninstalled while the memory
    // double still exists; the next run then starts with no installed double.
    void TearDown() override { platform::InstallFileStore(nullptr); }

    // Writes a file through the platform's own calls.
    void Put(LPCWSTR path, std::string_view content) {
        // A fatal assertion inside a helper ends only the helper, so the calling test keeps
        // running after a failed write.
        ASSERT_EQ(platform::ReplaceFileContents(path, Bytes(content)), ERROR_SUCCESS);
    }

    // The whole content through a "rb" stream, or "<missing>".
    std::string Content(LPCWSTR path) {
        // Reads through the platform's own _wfopen, so the check goes through the store under test
        // rather than around it.
        FILE* stream = _wfopen(path, u"rb");
        if (stream == nullptr) {
            return "<missing>";
        }
        std::string content;
        char buffer[64];
        size_t n = 0;
        // Reads in 64-byte chunks until fread returns 0, which covers both end of file and a read
        // error; an empty file gives "".
        while ((n = std::fread(buffer, 1, sizeof buffer, stream)) > 0) {
            content.append(buffer, n);
        }
        // EXPECT rather than ASSERT, because fatal assertions need a void function and this one
        // returns the content.
        EXPECT_EQ(std::fclose(stream), 0);
        return content;
    }

    testsupport::TempUnit unit;
    std::unique_ptr<platform::MemoryFileStore> memory;
};

// Each case starts from a deleted file, optionally seeds "old-content", opens with one
// disposition, writes "new" at offset 0 and then reads the result. For example, OPEN_EXISTING on a
// present file overwrites only the first three bytes, so "old-content" becomes "new-content",
// while CREATE_ALWAYS truncates first and leaves "new".
TEST_P(FileCalls, DispositionsCreateOpenAndTruncateAsThePlatformDoes) {
    const struct {
        const char* what;
        bool exists;
        DWORD disposition;
        // Checked on success too: CREATE_ALWAYS and OPEN_ALWAYS return a valid handle but still
        // report ERROR_ALREADY_EXISTS when the file was there.
        DWORD lastError;           // after the call
        const char* contentAfter;  // after writing "new" at the start
    } cases[] = {
        {"CREATE_NEW, absent", false, CREATE_NEW, ERROR_SUCCESS, "new"},
        {"CREATE_NEW, present", true, CREATE_NEW, ERROR_FILE_EXISTS, "old-content"},
        {"CREATE_ALWAYS, absent", false, CREATE_ALWAYS, ERROR_SUCCESS, "new"},
        {"CREATE_ALWAYS, present", true, CREATE_ALWAYS, ERROR_ALREADY_EXISTS, "new"},
        {"OPEN_EXISTING, absent", false, OPEN_EXISTING, ERROR_FILE_NOT_FOUND, "<missing>"},
        {"OPEN_EXISTING, present", true, OPEN_EXISTING, ERROR_SUCCESS, "new-content"},
        {"OPEN_ALWAYS, absent", false, OPEN_ALWAYS, ERROR_SUCCESS, "new"},
        {"OPEN_ALWAYS, present", true, OPEN_ALWAYS, ERROR_ALREADY_EXISTS, "new-content"},
        {"TRUNCATE_EXISTING, absent", false, TRUNCATE_EXISTING, ERROR_FILE_NOT_FOUND, "<missing>"},
        {"TRUNCATE_EXISTING, present", true, TRUNCATE_EXISTING, ERROR_SUCCESS, "new"},
        {"no disposition", true, 0, ERROR_INVALID_PARAMETER, "old-content"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The result is ignored; the call only clears what the previous case left, and it fails
        // harmlessly when the file is absent.
        DeleteFileW(u"\\NAND FLASH\\x.dat");
        if (c.exists) {
            Put(u"\\NAND FLASH\\x.dat", "old-content");
        }
        HANDLE file = CreateFileW(u"\\NAND FLASH\\x.dat", GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                                  c.disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
        // Read at once after CreateFileW, before WriteFile or CloseHandle can change the last
        // error.
        EXPECT_EQ(GetLastError(), c.lastError);
        // A failed open returns INVALID_HANDLE_VALUE and must leave the file as it was: CREATE_NEW
        // on a present file, or a disposition of 0, still reads "old-content".
        if (file != INVALID_HANDLE_VALUE) {
            DWORD written = 0;
            EXPECT_TRUE(WriteFile(file, "new", 3, &written, nullptr));
            EXPECT_EQ(written, 3u);
            EXPECT_TRUE(CloseHandle(file));
        }
        // "<missing>" here means a failed open created nothing.
        EXPECT_EQ(Content(u"\\NAND FLASH\\x.dat"), c.contentAfter);
    }
}

// A handle's access mode decides whether it may read or write; the position advances with each
// read and can be set again; closed or foreign handles are refused with ERROR_INVALID_HANDLE.
TEST_P(FileCalls, ReadWriteSizeAndAccessRights) {
    // SaveShellVolume / LoadShellVolume's round trip: 4 bytes, no sharing.
    HANDLE file = CreateFileW(u"\\NAND FLASH\\Volume_Shell.dat", GENERIC_WRITE, 0, nullptr,
                              CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    const DWORD level = 7;
    DWORD done = 0;
    EXPECT_TRUE(WriteFile(file, &level, sizeof level, &done, nullptr));
    EXPECT_EQ(done, 4u);
    DWORD value = 0;
    // The handle was opened with GENERIC_WRITE only, so the read is refused with
    // ERROR_ACCESS_DENIED.
    EXPECT_FALSE(ReadFile(file, &value, sizeof value, &done, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_EQ(GetFileSize(file, nullptr), 4u);
    EXPECT_TRUE(CloseHandle(file));
    // A second close of the same handle must fail, so the store has to forget a handle once it is
    // closed.
    EXPECT_FALSE(CloseHandle(file));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);

    file = CreateFileW(u"\\NAND FLASH\\Volume_Shell.dat", GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    EXPECT_FALSE(WriteFile(file, &level, sizeof level, &done, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_TRUE(ReadFile(file, &value, sizeof value, &done, nullptr));
    EXPECT_EQ(done, 4u);
    EXPECT_EQ(value, 7u);
    // At the end a read succeeds with nothing read.
    EXPECT_TRUE(ReadFile(file, &value, sizeof value, &done, nullptr));
    EXPECT_EQ(done, 0u);
    // Moving to offset 1 of the 4-byte file leaves 3 bytes, so the 8-byte read reports done == 3.
    EXPECT_EQ(SetFilePointer(file, 1, nullptr, FILE_BEGIN), 1u);
    char rest[8] = {};
    EXPECT_TRUE(ReadFile(file, rest, sizeof rest, &done, nullptr));
    EXPECT_EQ(done, 3u);
    // A negative absolute position is rejected and reported with INVALID_SET_FILE_POINTER and
    // ERROR_NEGATIVE_SEEK.
    EXPECT_EQ(SetFilePointer(file, -1, nullptr, FILE_BEGIN), INVALID_SET_FILE_POINTER);
    EXPECT_EQ(GetLastError(), ERROR_NEGATIVE_SEEK);
    EXPECT_TRUE(CloseHandle(file));

    // A made-up handle is refused, never dereferenced.
    int notAHandle = 0;
    EXPECT_FALSE(ReadFile(&notAHandle, &value, sizeof value, &done, nullptr));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
    // GetFileSize reports the bad handle through its return value, INVALID_FILE_SIZE.
    EXPECT_EQ(GetFileSize(&notAHandle, nullptr), INVALID_FILE_SIZE);
}

// Each path goes through both CreateFileW and DeleteFileW, and both must give the same error. A
// missing last name gives ERROR_FILE_NOT_FOUND, a missing folder on the way gives
// ERROR_PATH_NOT_FOUND, folders, the root and ".." give ERROR_ACCESS_DENIED, and a drive letter
// gives ERROR_INVALID_NAME.
TEST_P(FileCalls, MissingFilesAndFoldersAreToldApart) {
    const struct {
        LPCWSTR path;
        DWORD error;
    } cases[] = {
        {u"\\NAND FLASH\\absent.dat", ERROR_FILE_NOT_FOUND},
        {u"\\Storage Card\\Wendmap_Orlu\\Bin\\Orlu_CAV.exe", ERROR_PATH_NOT_FOUND},
        {u"\\NAND FLASH", ERROR_ACCESS_DENIED},  // a folder is not a file
        {u"\\", ERROR_ACCESS_DENIED},            // nor is the root
        {u"\\NAND FLASH\\..\\x.dat", ERROR_ACCESS_DENIED},
        {u"C:\\x.dat", ERROR_INVALID_NAME},
    };
    for (const auto& c : cases) {
        // Narrows each char16_t to char so the trace can show the path; this reads correctly for
        // these ASCII paths.
        SCOPED_TRACE(std::string(c.path, c.path + std::char_traits<char16_t>::length(c.path)));
        HANDLE file = CreateFileW(c.path, GENERIC_READ, 0, nullptr, OPEN_EXISTING,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        EXPECT_EQ(file, INVALID_HANDLE_VALUE);
        EXPECT_EQ(GetLastError(), c.error);
        EXPECT_FALSE(DeleteFileW(c.path));
        EXPECT_EQ(GetLastError(), c.error);
    }
    // Creating in a missing folder fails the same way; nothing creates folders.
    EXPECT_EQ(_wfopen(u"\\NAND FLASH\\Ex\\new.dat", u"wb"), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
    // A stream open sets errno as well as the platform's last error, so both C-style and
    // platform-style callers see the cause.
    EXPECT_EQ(errno, ENOENT);
}

TEST_P(FileCalls, FindFirstFileTellsWhetherAFileExists) {
    WIN32_FIND_DATAW found{};
    // Used as an existence test on an exact name, and it tells a missing folder apart from a
    // missing file just as CreateFileW does.
    EXPECT_EQ(FindFirstFileW(u"\\NAND FLASH\\Ex\\fmt.exe", &found), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
    EXPECT_EQ(FindFirstFileW(u"\\NAND FLASH\\fmt.exe", &found), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);

    Put(u"\\NAND FLASH\\fmt.exe", "12345");
    HANDLE search = FindFirstFileW(u"\\NAND FLASH\\fmt.exe", &found);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    EXPECT_EQ(std::u16string(found.cFileName), u"fmt.exe");
    // Five bytes from "12345"; a size this small fits entirely in the low 32-bit half.
    EXPECT_EQ(found.nFileSizeLow, 5u);
    EXPECT_EQ(found.dwFileAttributes, FILE_ATTRIBUTE_NORMAL);
    // A name without wildcards matches at most one entry, so the first FindNextFileW already
    // reports ERROR_NO_MORE_FILES.
    EXPECT_FALSE(FindNextFileW(search, &found));
    EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
    EXPECT_TRUE(FindClose(search));
    EXPECT_FALSE(FindClose(search));

    // A folder is found and marked FILE_ATTRIBUTE_DIRECTORY, although CreateFileW refuses to open
    // one.
    search = FindFirstFileW(u"\\NAND FLASH", &found);
    ASSERT_NE(search, INVALID_HANDLE_VALUE);
    EXPECT_EQ(found.dwFileAttributes, FILE_ATTRIBUTE_DIRECTORY);
    EXPECT_TRUE(FindClose(search));
    // Patterns are not supported: "*" makes the name invalid, so the search fails instead of
    // listing matches.
    EXPECT_EQ(FindFirstFileW(u"\\NAND FLASH\\*.exe", &found), INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_NAME);
}

TEST_P(FileCalls, StreamsReadWriteAndAppend) {
    // SaveChannelState / LoadChannelState: one byte per file.
    FILE* out = _wfopen(u"\\NAND FLASH\\Channel_DMB.dat", u"wb");
    ASSERT_NE(out, nullptr);
    const unsigned char index = 12;
    EXPECT_EQ(std::fwrite(&index, 1, 1, out), 1u);
    EXPECT_EQ(std::fclose(out), 0);
    // The single byte holding the value 12 that was written above.
    EXPECT_EQ(Content(u"\\NAND FLASH\\Channel_DMB.dat"), "\x0c");

    // "wb" truncates; "ab" appends; "r+b" updates in place.
    out = _wfopen(u"NAND FLASH\\Channel_DMB.dat", u"wb");
    ASSERT_NE(out, nullptr);
    // fputs signals success with any non-negative value, hence EXPECT_GE rather than an exact
    // value.
    EXPECT_GE(std::fputs("abc", out), 0);
    EXPECT_EQ(std::fclose(out), 0);
    out = _wfopen(u"\\NAND FLASH\\Channel_DMB.dat", u"ab");
    ASSERT_NE(out, nullptr);
    EXPECT_GE(std::fputs("de", out), 0);
    EXPECT_EQ(std::fclose(out), 0);
    out = _wfopen(u"\\NAND FLASH\\Channel_DMB.dat", u"r+b");
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(std::fseek(out, 1, SEEK_SET), 0);
    EXPECT_EQ(std::fputc('X', out), 'X');
    EXPECT_EQ(std::fclose(out), 0);
    // "wb" leaves "abc", "ab" adds "de" to give "abcde", and "r+b" seeks to 1 and overwrites 'b'
    // with 'X', giving "aXcde".
    EXPECT_EQ(Content(u"\\NAND FLASH\\Channel_DMB.dat"), "aXcde");

    // An empty file reads as end of file at once (the selection defaults apply).
    out = _wfopen(u"\\NAND FLASH\\CurMode_DMB.dat", u"wb");
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(std::fclose(out), 0);
    FILE* in = _wfopen(u"\\NAND FLASH\\CurMode_DMB.dat", u"rb");
    ASSERT_NE(in, nullptr);
    unsigned char byte = 0;
    // Reading one byte from an empty file returns 0 and sets the end-of-file indicator, which feof
    // then reports.
    EXPECT_EQ(std::fread(&byte, 1, 1, in), 0u);
    EXPECT_TRUE(std::feof(in));
    EXPECT_EQ(std::fclose(in), 0);

    EXPECT_EQ(_wfopen(u"\\NAND FLASH\\absent.dat", u"rb"), nullptr);
    EXPECT_EQ(errno, ENOENT);
    EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(_wfopen(u"\\NAND FLASH\\x.dat", u"rw"), nullptr);
    // "rw" is not a valid C mode string, so the open fails with EINVAL.
    EXPECT_EQ(errno, EINVAL);
}

// Replacing a file must not disturb a handle opened before it: that reader still gets all the old
// bytes, while later opens see the new content.
TEST_P(FileCalls, ReplaceKeepsReadersOnWholeContent) {
    Put(u"\\NAND FLASH\\Volume_Shell.dat", "old!");
    HANDLE reader = CreateFileW(u"\\NAND FLASH\\Volume_Shell.dat", GENERIC_READ, 0, nullptr,
                                OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    Put(u"\\NAND FLASH\\Volume_Shell.dat", "new content");
    // The reader opened before the replace still sees the whole old file.
    char buffer[16] = {};
    DWORD done = 0;
    // The 16-byte buffer is larger than either content, so done shows which version was read: 4
    // for "old!" or 11 for "new content".
    EXPECT_TRUE(ReadFile(reader, buffer, sizeof buffer, &done, nullptr));
    EXPECT_EQ(std::string(buffer, done), "old!");
    CloseHandle(reader);
    EXPECT_EQ(Content(u"\\NAND FLASH\\Volume_Shell.dat"), "new content");

    // ReplaceFileContents returns its error code directly rather than through GetLastError, and it
    // follows the same path rules as the file calls.
    EXPECT_EQ(platform::ReplaceFileContents(u"\\NAND FLASH\\Ex\\x.dat", Bytes("x")),
              ERROR_PATH_NOT_FOUND);
    EXPECT_EQ(platform::ReplaceFileContents(u"\\NAND FLASH", Bytes("x")), ERROR_ACCESS_DENIED);
    EXPECT_EQ(platform::ReplaceFileContents(u"\\", Bytes("x")), ERROR_ACCESS_DENIED);
    EXPECT_EQ(platform::ReplaceFileContents(u"\\..\\x.dat", Bytes("x")), ERROR_ACCESS_DENIED);
}

// The name generator makes each run end in Host or Memory instead of a parameter index.
INSTANTIATE_TEST_SUITE_P(BothStores, FileCalls, ::testing::Values(Store::kHost, Store::kMemory),
                         [](const auto& info) {
                             return info.param == Store::kHost ? "Host" : "Memory";
                         });

}  // namespace
