// The simulator's start faults: each start takes its own line of the file,
// in order, and the faults that act on requests are armed from it.
#include "unit/midsim/start_faults.h"

#include <gtest/gtest.h>

#include <fstream>

#include "middleware/link_protocol.h"
#include "tests/support/temp_unit.h"

namespace {

// Each TakeStartFaults call consumes the next line of the file, and an empty line yields a start
// with no faults. The file is deleted once its last line is taken, and after that every start is
// clean.
TEST(StartFaults, EachStartTakesItsLineInOrder) {
    testsupport::TempUnit unit;
    const std::filesystem::path file = unit.root() / midsim::kStartFaultsFile;
    std::ofstream(file) << "exit busy=5000\n"
                           "\n"
                           "refuse-init slow=1 slow-init=6000 die-in-init window-after=12000\n";

    const midsim::StartFaults first = midsim::TakeStartFaults(file);
    EXPECT_TRUE(first.exitBeforeWindow);
    EXPECT_EQ(first.busyMs, 5000u);
    EXPECT_FALSE(first.refuseInit);
    // Lines remain, so the file is still there.
    ASSERT_TRUE(std::filesystem::exists(file));

    const midsim::StartFaults clean = midsim::TakeStartFaults(file);
    EXPECT_FALSE(clean.exitBeforeWindow);
    EXPECT_EQ(clean.busyMs, 0u);

    const midsim::StartFaults third = midsim::TakeStartFaults(file);
    EXPECT_FALSE(third.exitBeforeWindow);
    EXPECT_TRUE(third.refuseInit);
    EXPECT_TRUE(third.dieInInit);
    EXPECT_EQ(third.slowInitMs, 6000u);
    EXPECT_EQ(third.windowDelayMs, 12000u);
    EXPECT_FALSE(std::filesystem::exists(file));

    // Nothing left: a clean start.
    const midsim::StartFaults none = midsim::TakeStartFaults(file);
    EXPECT_FALSE(none.exitBeforeWindow || none.refuseInit || none.dieInInit);

    midsim::Faults faults;
    // Arming turns refuse-init into one refused init, and turns slow-init=6000 into a 6000 ms hang
    // on the TDMB_INIT request.
    midsim::ArmStartFaults(third, faults);
    EXPECT_EQ(faults.refusedInits, 1u);
    EXPECT_TRUE(faults.dieInInit);
    EXPECT_TRUE(faults.hangArmed);
    EXPECT_EQ(faults.hangRequest, link_protocol::TDMB_INIT);
    EXPECT_EQ(faults.hangMs, 6000u);
}

}  // namespace
