/*
 * Tests that check midsim::ServiceStore, which keeps a ChannelInfo as a binary file named
 * tdmb_services.dat in a folder under the TempUnit root. The tests cover a byte-exact round trip,
 * damaged files loading as a failure, and folders that would leave the root being refused.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

#include "tests/support/temp_unit.h"
#include "unit/midsim/service_store.h"

namespace {

// Starts from a value-initialised ChannelInfo so that the later byte-wise memcmp compares only
// known bytes.
ChannelInfo SomeLists() {
    ChannelInfo t{};
    t.dmbCount = 1;
    t.dabCount = 2;
    t.dataNo = 3;
    std::strcpy(t.dmb[0].name, "KBS1 TV");
    t.dmb[0].frequencyKhz = 205280;
    t.dab[1].serviceId = 0x1234;
    return t;
}

TEST(ServiceStore, ListsSurviveAndBadFilesCountAsNone) {
    testsupport::TempUnit unit;
    midsim::ServiceStore store;
    ASSERT_TRUE(store.SetFolder(u"\\NAND FLASH"));
    // A backslash-rooted device path maps to a folder under unit.root().
    EXPECT_EQ(store.path(), unit.root() / "NAND FLASH" / "tdmb_services.dat");
    ChannelInfo read;
    EXPECT_FALSE(store.Load(read));
    ASSERT_TRUE(store.Save(SomeLists()));
    ASSERT_TRUE(store.Load(read));
    const ChannelInfo expected = SomeLists();
    EXPECT_EQ(std::memcmp(&read, &expected, sizeof(read)), 0);

    // Reads the whole file, lets the lambda edit the bytes, and writes them back over the old
    // file.
    auto rewrite = [&](auto change) {
        std::ifstream in(store.path(), std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), {});
        in.close();
        change(bytes);
        std::ofstream(store.path(), std::ios::binary | std::ios::trunc) << bytes;
    };
    rewrite([](std::string& b) { b.pop_back(); });  // truncated
    EXPECT_FALSE(store.Load(read));
    // A failed load also leaves the output with no television services instead of stale counts.
    EXPECT_EQ(read.dmbCount, 0);
    ASSERT_TRUE(store.Save(SomeLists()));
    rewrite([](std::string& b) { b[0] = 'X'; });  // another tag
    EXPECT_FALSE(store.Load(read));
    ASSERT_TRUE(store.Save(SomeLists()));
    // The file was saved with a television count of 1, and 21 is refused, one past the 20 the
    // simulator tests fill.
    rewrite([](std::string& b) { b[8] = 21; });  // 21 television services
    EXPECT_FALSE(store.Load(read));
    ASSERT_TRUE(store.Save(SomeLists()));
    rewrite([](std::string& b) { b[12] = static_cast<char>(0xFF); });  // negative radio count
    EXPECT_FALSE(store.Load(read));

    ASSERT_TRUE(store.Remove());
    EXPECT_FALSE(store.HasFile());
}

TEST(ServiceStore, AFolderOutsideTheRootIsRefused) {
    testsupport::TempUnit unit;
    midsim::ServiceStore store;
    // Both a ".." climb and an absolute path are refused, while a plain relative name is accepted.
    EXPECT_FALSE(store.SetFolder(u"\\..\\elsewhere"));
    EXPECT_FALSE(store.SetFolder(u"/etc"));
    EXPECT_TRUE(store.SetFolder(u"Storage Card"));
}

}  // namespace
