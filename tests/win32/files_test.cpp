// The unit's files on the system's: device paths stay below the root (the
// drive U: of the test's Wine prefix), Replace swaps whole contents, C
// streams are binary.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <span>
#include <string>
#include <thread>
#include <vector>

#include "platform/kernel/last_error.h"
#include "platform/kernel/process_identity.h"
#include "platform/kernel/text.h"
#include "platform/kernel/unit.h"
#include "platform/storage/device_path.h"
#include "platform/storage/file_store.h"
#include "platform/storage/files.h"
#include "platform/storage/streams.h"
#include "tests/win32/check.h"

namespace {

// Views the string's characters, without the terminator, as bytes. The string must outlive the
// span, which holds for the temporaries built within one call expression below.
std::span<const std::byte> Bytes(const std::string& text) {
    return std::as_bytes(std::span(text.data(), text.size()));
}

// Reads the whole file in binary mode, 256 bytes at a time, so CR LF pairs come back exactly as
// written. A file that cannot be opened yields "<missing>", which matches no expected content.
std::string ReadAll(LPCWSTR path) {
    std::string text;
    FILE* file = _wfopen(path, u"rb");
    if (file == nullptr) {
        return "<missing>";
    }
    char buffer[256];
    for (std::size_t got; (got = std::fread(buffer, 1, sizeof buffer, file)) > 0;) {
        text.append(buffer, got);
    }
    std::fclose(file);
    return text;
}

// Counts the .tmp entries directly inside the folder, not below it, to show which temporaries a
// Replace left behind or swept away.
int Temporaries(const std::filesystem::path& folder) {
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        count += entry.path().extension() == ".tmp" ? 1 : 0;
    }
    return count;
}

void ReplaceSwapsWholeContents() {
    const std::filesystem::path folder = platform::UnitRoot() / "NAND FLASH";
    std::filesystem::create_directories(folder);
    // A temporary of a writer that died (no such process) is swept away;
    // one of a writer that runs (this one) is left alone.
    std::fclose(_wfopen(u"\\NAND FLASH\\volume.dat.~999999-0.tmp", u"w"));
    // This name carries this process's own pid, so the sweep must treat it as a live writer's
    // temporary and keep it.
    const std::u16string running =
        u"\\NAND FLASH\\volume.dat.~" +
        platform::FromUtf8(std::to_string(platform::CurrentProcessIdentity().pid)) + u"-99.tmp";
    std::fclose(_wfopen(running.c_str(), u"w"));
    // Both temporaries exist before the first Replace. Afterwards only the live writer's is left,
    // so the count goes from 2 to 1.
    CHECK_EQ(Temporaries(folder), 2);
    CHECK_EQ(platform::ReplaceFileContents(u"\\NAND FLASH\\volume.dat", Bytes("old\r\n")),
             ERROR_SUCCESS);
    CHECK_EQ(Temporaries(folder), 1);
    // Deleted here, so the later counts of 0 reflect only what Replace itself leaves behind.
    CHECK(DeleteFileW(running.c_str()));
    CHECK(ReadAll(u"\\NAND FLASH\\volume.dat") == "old\r\n");
    // The system refuses to replace a file that is open (Linux does not):
    // after its retries Replace fails, the old content whole...
    HANDLE reader = CreateFileW(u"NAND FLASH/volume.dat", GENERIC_READ, FILE_SHARE_READ, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    // The file is opened with read sharing only. The refused replace below shows that this
    // relative, slash-separated path names the same file.
    CHECK(reader != INVALID_HANDLE_VALUE);
    CHECK_EQ(platform::ReplaceFileContents(u"\\NAND FLASH\\volume.dat", Bytes("a longer new one")),
             ERROR_ACCESS_DENIED);
    CHECK(ReadAll(u"\\NAND FLASH\\volume.dat") == "old\r\n");
    // The failed attempt leaves no temporary of its own behind.
    CHECK_EQ(Temporaries(folder), 0);
    // ...and a reader that closes meanwhile lets a retry through.
    std::thread closer([reader] {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        CloseHandle(reader);
    });
    // With kOldOrNew, the call succeeds once the other thread closes the reader about 10 ms later,
    // and the file then holds the new content.
    CHECK_EQ(platform::ReplaceFileContents(u"\\NAND FLASH\\volume.dat", Bytes("a longer new one"),
                                           platform::ReplaceWait::kOldOrNew),
             ERROR_SUCCESS);
    closer.join();
    CHECK(ReadAll(u"\\NAND FLASH\\volume.dat") == "a longer new one");
    CHECK_EQ(Temporaries(folder), 0);
    // The same content again changes nothing.
    CHECK_EQ(platform::ReplaceFileContents(u"\\NAND FLASH\\volume.dat", Bytes("a longer new one"),
                                           platform::ReplaceWait::kOldOrNew),
             ERROR_SUCCESS);
    // A missing folder is reported as the path being absent, not the file.
    CHECK_EQ(platform::ReplaceFileContents(u"\\No Such Folder\\x.dat", Bytes("x")),
             ERROR_PATH_NOT_FOUND);
}

void PathsNeverLeaveTheRoot() {
    struct Refused {
        std::u16string path;
        DWORD error;
    };
    // Escapes by .. and the bare root give ERROR_ACCESS_DENIED. Drive letters, server shares and
    // host-style absolute paths are not device paths and give ERROR_INVALID_NAME.
    const std::vector<Refused> refused = {
        {u"\\..\\outside.txt", ERROR_ACCESS_DENIED},
        {u"\\NAND FLASH\\..\\..\\outside.txt", ERROR_ACCESS_DENIED},
        {u"C:\\outside.txt", ERROR_INVALID_NAME},
        {u"\\\\server\\share\\x", ERROR_INVALID_NAME},
        {u"/tmp/outside.txt", ERROR_INVALID_NAME},
        {u"\\", ERROR_ACCESS_DENIED},
    };
    // Each path is tried through CreateFileW and through ReplaceFileContents, and both must refuse
    // it with the same code.
    for (const Refused& r : refused) {
        HANDLE file =
            CreateFileW(r.path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        CHECK(file == INVALID_HANDLE_VALUE);
        CHECK_EQ(GetLastError(), r.error);
        CHECK_EQ(platform::ReplaceFileContents(r.path, Bytes("x")), r.error);
    }
    // Names are taken literally: "CON" is a file of the root, not the console.
    HANDLE con = CreateFileW(u"\\CON", GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0, nullptr);
    CHECK(con != INVALID_HANDLE_VALUE);
    DWORD written = 0;
    CHECK(WriteFile(con, "abc", 3, &written, nullptr) && written == 3);
    CloseHandle(con);
    WIN32_FIND_DATAW found{};
    // The search finds an ordinary file of 3 bytes, the ones just written to it.
    HANDLE search = FindFirstFileW(u"\\CON", &found);
    CHECK(search != INVALID_HANDLE_VALUE);
    CHECK_EQ(found.nFileSizeLow, 3u);
    FindClose(search);
    // The mapping the unit's simulators use agrees.
    std::filesystem::path host;
    // The mapping puts device folders below UnitRoot, and it refuses .. just as the file calls do.
    CHECK_EQ(platform::MapDevicePath(u"\\NAND FLASH\\volume.dat", host), ERROR_SUCCESS);
    CHECK(host == platform::UnitRoot() / "NAND FLASH" / "volume.dat");
    CHECK_EQ(platform::MapDevicePath(u"\\..\\x", host), ERROR_ACCESS_DENIED);
    // Names beyond ASCII reach the system as they are, by either way in.
    CHECK_EQ(platform::ReplaceFileContents(u"\\NAND FLASH\\\uD55C\uAE00.dat", Bytes("k")),
             ERROR_SUCCESS);
    CHECK_EQ(platform::MapDevicePath(u"\\NAND FLASH\\\uD55C\uAE00.dat", host), ERROR_SUCCESS);
    std::error_code error;
    // This error_code overload returns (uintmax_t)-1 instead of throwing when the file is missing,
    // so the check fails rather than ending the program.
    CHECK(std::filesystem::file_size(host, error) == 1);
}

void FileCallsReportTheUnitsErrors() {
    // These steps run in order on one file. It is created new here, must still exist for the
    // CREATE_NEW and OPEN_ALWAYS calls below, and is deleted at the end.
    HANDLE file = CreateFileW(u"\\NAND FLASH\\calls.dat", GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                              CREATE_NEW, 0, nullptr);
    CHECK(file != INVALID_HANDLE_VALUE);
    // Offset -1 from the start would place the pointer before the file.
    CHECK_EQ(SetFilePointer(file, -1, nullptr, FILE_BEGIN), INVALID_SET_FILE_POINTER);
    CHECK_EQ(GetLastError(), ERROR_NEGATIVE_SEEK);
    CloseHandle(file);
    CHECK(CreateFileW(u"\\NAND FLASH\\calls.dat", GENERIC_WRITE, 0, nullptr, CREATE_NEW, 0,
                      nullptr) == INVALID_HANDLE_VALUE);
    CHECK_EQ(GetLastError(), ERROR_FILE_EXISTS);
    file =
        CreateFileW(u"\\NAND FLASH\\calls.dat", GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, 0, nullptr);
    // OPEN_ALWAYS on an existing file succeeds, yet it still sets ERROR_ALREADY_EXISTS, which the
    // caller reads after the success.
    CHECK_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
    CloseHandle(file);
    CHECK(CreateFileW(u"\\NAND FLASH\\missing.dat", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0,
                      nullptr) == INVALID_HANDLE_VALUE);
    CHECK_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    // A missing folder gives ERROR_PATH_NOT_FOUND, while a missing file in an existing folder
    // gives ERROR_FILE_NOT_FOUND.
    CHECK(CreateFileW(u"\\Missing\\x.dat", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr) ==
          INVALID_HANDLE_VALUE);
    CHECK_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
    // A folder cannot be opened as a file.
    CHECK(CreateFileW(u"\\NAND FLASH", GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr) ==
          INVALID_HANDLE_VALUE);
    CHECK_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    CHECK(DeleteFileW(u"\\NAND FLASH\\calls.dat"));
    // A second delete of the same file fails and says the file is not found.
    CHECK(!DeleteFileW(u"\\NAND FLASH\\calls.dat"));
    CHECK_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
}

void StreamsAreBinaryAndAppend() {
    // Mode w creates or truncates the file, while a and ab both append, so the three runs leave
    // exactly three lines whatever the file held before.
    for (const char16_t* mode : {u"w", u"a", u"ab"}) {
        FILE* stream = _wfopen(u"\\NAND FLASH\\stream.txt", mode);
        CHECK(stream != nullptr);
        if (stream != nullptr) {
            std::fputs("line\n", stream);
            std::fclose(stream);
        }
    }
    // Each line ends in a bare LF, which shows that text mode added no CR.
    CHECK(ReadAll(u"\\NAND FLASH\\stream.txt") == "line\nline\nline\n");
    CHECK(_wfopen(u"\\NAND FLASH\\missing.txt", u"r") == nullptr);
    CHECK_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
    // _wfopen keeps to the root just as CreateFileW does, and it reports the refusal through
    // GetLastError.
    CHECK(_wfopen(u"\\..\\x.txt", u"w") == nullptr);
    CHECK_EQ(GetLastError(), ERROR_ACCESS_DENIED);
}

}  // namespace

int main() {
    // Runs first because it creates the NAND FLASH folder that the later tests write into.
    ReplaceSwapsWholeContents();
    PathsNeverLeaveTheRoot();
    FileCallsReportTheUnitsErrors();
    StreamsAreBinaryAndAppend();
    return wintest::Finish("files_test");
}
