/*
 * Makes a fresh temp directory the process's unit root for one test, then reclaims unit objects
 * and deletes the whole tree on destruction.
 */
#include "tests/support/temp_unit.h"

#include <cstdlib>
#include <string>

#include "platform/kernel/objects.h"
#include "platform/kernel/unit.h"

namespace testsupport {

TempUnit::TempUnit() {
    std::string pattern = (std::filesystem::temp_directory_path() / "korvelin-test-XXXXXX").string();
    const char* made = mkdtemp(pattern.data());
    // When mkdtemp fails, the unfilled pattern path is used as the root.
    root_ = made != nullptr ? std::filesystem::path(made) : std::filesystem::path(pattern);
    platform::SetUnitRoot(root_);
}

TempUnit::~TempUnit() {
    platform::ReclaimUnitObjects();
    std::error_code error;
    // remove_all reports through error, so a failed delete never throws from the destructor.
    std::filesystem::remove_all(root_, error);
}

}  // namespace testsupport
