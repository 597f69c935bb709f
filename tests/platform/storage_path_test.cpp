/*
 * Checks how MapDevicePath turns device paths into host paths under the unit's root, and that
 * symbolic links cannot lead outside that root. The fixture builds a resolved root holding a "NAND
 * FLASH" folder, plus a sibling folder outside the root. Map turns each mapping result into text,
 * either a path relative to the root or "error N", so table cases compare as plain strings. The
 * link tests then check that the file calls refuse the same paths and leave files outside
 * unchanged. The last test uses OpenWithoutLinks to catch a link swapped in after mapping, and it
 * is skipped where the kernel has no openat2.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>

#include <filesystem>
#include <fstream>

#include "platform/kernel/last_error.h"
#include "platform/storage/device_path.h"
#include "platform/storage/files.h"
#include "platform/storage/host_file_store.h"
#include "platform/storage/streams.h"
#include "tests/support/temp_unit.h"

namespace {

namespace fs = std::filesystem;

class DevicePathTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Resolves links in the temporary path, so that Map takes its relative results against the
        // real root.
        root = fs::canonical(unit.root());
        fs::create_directories(root / "NAND FLASH");
        fs::create_directories(outside);
    }
    // outside is a sibling of the unit root, not a folder inside it, so the fixture removes it
    // itself.
    void TearDown() override { fs::remove_all(outside); }

    // The host path below the root, or the error as text.
    std::string Map(std::u16string_view devicePath) {
        fs::path host;
        const DWORD error = platform::MapDevicePath(devicePath, host);
        if (error != ERROR_SUCCESS) {
            return "error " + std::to_string(error);
        }
        // On success the path is shown relative to the root with '/' separators. "\NAND
        // FLASH\Channel_DMB.dat" gives "NAND FLASH/Channel_DMB.dat", and the root itself gives
        // ".".
        return host.lexically_relative(root).string();
    }

    testsupport::TempUnit unit;
    fs::path root;
    // Members initialize in declaration order, so unit exists before this sibling path is built
    // from its root.
    const fs::path outside = unit.root().string() + "-outside";
};

// Both separators are accepted, and empty components, "." and a trailing separator disappear:
// "\NAND FLASH\\.\x.dat\" gives "NAND FLASH/x.dat". Any ".." is refused, even "a\..\b", which
// would stay inside the root. Host-absolute paths, drive letters, UNC forms, stream suffixes,
// wildcards and control characters give ERROR_INVALID_NAME, and an empty path gives
// ERROR_PATH_NOT_FOUND.
TEST_F(DevicePathTest, MapsDevicePathsIntoTheRootAndRefusesTheRest) {
    const std::string invalidName = "error " + std::to_string(ERROR_INVALID_NAME);
    const std::string denied = "error " + std::to_string(ERROR_ACCESS_DENIED);
    const struct {
        std::u16string_view devicePath;
        std::string expected;
    } cases[] = {
        {u"\\NAND FLASH\\Channel_DMB.dat", "NAND FLASH/Channel_DMB.dat"},
        {u"NAND FLASH\\Channel_DMB.dat", "NAND FLASH/Channel_DMB.dat"},
        {u"Windows\\effect.wav", "Windows/effect.wav"},
        {u"\\NAND FLASH/Ex/fmt.exe", "NAND FLASH/Ex/fmt.exe"},
        {u"\\NAND FLASH\\\\.\\x.dat\\", "NAND FLASH/x.dat"},
        {u"\\", "."},
        {u"\\\uD55C\uAE00.dat", "\xED\x95\x9C\xEA\xB8\x80.dat"},
        // Names compare as the host does: a different case is another file.
        {u"\\nand flash\\x.dat", "nand flash/x.dat"},
        {u"", "error " + std::to_string(ERROR_PATH_NOT_FOUND)},
        {u"\\NAND FLASH\\..\\..\\etc\\passwd", denied},
        {u"..", denied},
        {u"a\\..\\b", denied},
        {u"/etc/passwd", invalidName},
        {u"C:\\Windows\\effect.wav", invalidName},
        {u"\\\\server\\share\\x", invalidName},
        {u"//server/share", invalidName},
        {u"\\NAND FLASH\\x.dat:stream", invalidName},
        {u"\\NAND FLASH\\*.dat", invalidName},
        {u"\\NAND FLASH\\a\tb", invalidName},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Map(c.devicePath), c.expected)
            << std::string(c.devicePath.begin(), c.devicePath.end());
    }
}

// Any link that leads out of the root is refused with ERROR_ACCESS_DENIED, whether it is absolute,
// relative or a file link, and so is a dangling link. A link that resolves inside the root is
// followed and reported as its target, so "Storage Card2" shows up as "Storage Card".
TEST_F(DevicePathTest, LinksAreFollowedOnlyWhileTheyStayInsideTheRoot) {
    std::ofstream(outside / "secret.dat") << "host";
    fs::create_directory_symlink(outside, root / "NAND FLASH" / "absolute-out");
    // From "NAND FLASH", "../.." climbs above the root to its parent.
    fs::create_directory_symlink("../..", root / "NAND FLASH" / "relative-out");
    fs::create_symlink(outside / "secret.dat", root / "NAND FLASH" / "file-out.dat");
    fs::create_symlink(outside / "missing.dat", root / "NAND FLASH" / "dangling.dat");
    fs::create_directories(root / "Storage Card");
    fs::create_directory_symlink(root / "Storage Card", root / "Storage Card2");

    const std::string denied = "error " + std::to_string(ERROR_ACCESS_DENIED);
    EXPECT_EQ(Map(u"\\NAND FLASH\\absolute-out\\secret.dat"), denied);
    EXPECT_EQ(Map(u"\\NAND FLASH\\absolute-out\\new.dat"), denied);
    EXPECT_EQ(Map(u"\\NAND FLASH\\relative-out\\x"), denied);
    EXPECT_EQ(Map(u"\\NAND FLASH\\file-out.dat"), denied);
    // A dangling link could be created through: refused too.
    EXPECT_EQ(Map(u"\\NAND FLASH\\dangling.dat"), denied);
    EXPECT_EQ(Map(u"\\Storage Card2\\Wendmap_Orlu\\Bin\\Orlu_CAV.exe"),
              "Storage Card/Wendmap_Orlu/Bin/Orlu_CAV.exe");

    // And the file calls refuse them with the same error, touching nothing outside.
    HANDLE file = CreateFileW(u"\\NAND FLASH\\dangling.dat", GENERIC_WRITE, 0, nullptr,
                              CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_EQ(file, INVALID_HANDLE_VALUE);
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    // CREATE_ALWAYS must not have created the dangling link's target.
    EXPECT_FALSE(fs::exists(outside / "missing.dat"));
    EXPECT_FALSE(DeleteFileW(u"\\NAND FLASH\\file-out.dat"));
    EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
    EXPECT_TRUE(fs::exists(outside / "secret.dat"));
    // The stream open goes through the same check when the link sits in a folder position.
    EXPECT_EQ(_wfopen(u"\\NAND FLASH\\relative-out\\x.dat", u"wb"), nullptr);
}

// Probes for openat2 by opening "/" with O_PATH; any failure, including a kernel without the call,
// gives false, and a descriptor that was opened is closed at once.
bool KernelHasOpenat2() {
    open_how how{};
    how.flags = O_PATH | O_CLOEXEC;
    const long descriptor = syscall(SYS_openat2, AT_FDCWD, "/", &how, sizeof how);
    if (descriptor >= 0) {
        close(static_cast<int>(descriptor));
        return true;
    }
    return false;
}

// Maps the path while Ex is a real folder, then replaces Ex with a link leading out. The open must
// then fail with ELOOP and create nothing outside the root.
TEST_F(DevicePathTest, ALinkPlantedAfterTheMappingIsRefusedAtOpen) {
    if (!KernelHasOpenat2()) {
        GTEST_SKIP() << "openat2 is not available: only the last component is checked";
    }
    fs::create_directories(root / "NAND FLASH" / "Ex");
    fs::path host;
    ASSERT_EQ(platform::MapDevicePath(u"\\NAND FLASH\\Ex\\fmt.dat", host), ERROR_SUCCESS);
    // Between the mapping and the open the folder becomes a link out.
    fs::remove(root / "NAND FLASH" / "Ex");
    fs::create_directory_symlink(outside, root / "NAND FLASH" / "Ex");
    // Cleared first, so ELOOP is known to come from this call.
    errno = 0;
    EXPECT_EQ(platform::OpenWithoutLinks(host, O_WRONLY | O_CREAT | O_CLOEXEC, 0644), -1);
    EXPECT_EQ(errno, ELOOP);
    EXPECT_FALSE(fs::exists(outside / "fmt.dat"));
}

}  // namespace
