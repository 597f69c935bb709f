/*
 * Implements the fuzz helpers. Input::Bytes takes a clamped block off the front of the input.
 * QuietUnit, on its first call only, installs the dropping sink and makes a private unit root.
 */
#include "tests/fuzz/fuzz_support.h"

#include <stdlib.h>

#include <filesystem>

#include "platform/kernel/debug_log.h"
#include "platform/kernel/unit.h"

namespace fuzzsupport {

std::vector<std::uint8_t> Input::Bytes(std::size_t count) {
    // The count is clamped to what is left, so past the end the block is shorter or empty and the
    // cursor stays at the end.
    const std::size_t n = count < left_ ? count : left_;
    std::vector<std::uint8_t> out(data_, data_ + n);
    data_ += n;
    left_ -= n;
    return out;
}

namespace {

class DroppingLogSink final : public platform::LogSink {
public:
    void Write(std::u16string_view) override {}
};

// Removes the unit root when the fuzzing process ends normally.
struct UnitRootGuard {
    std::filesystem::path root;
    ~UnitRootGuard() {
        std::error_code ignored;
        std::filesystem::remove_all(root, ignored);
    }
};

}  // namespace

void QuietUnit() {
    static DroppingLogSink sink;
    static UnitRootGuard guard;
    // A root that is already set means setup has run, so later calls change nothing.
    if (!guard.root.empty()) {
        return;
    }
    platform::InstallLogSink(&sink);
    // Files are written on every input: in memory when the host offers it.
    std::error_code ignored;
    const std::filesystem::path memory = "/dev/shm";
    const std::filesystem::path base = std::filesystem::is_directory(memory, ignored)
                                           ? memory
                                           : std::filesystem::temp_directory_path();
    std::string pattern = (base / "korvelin-fuzz-XXXXXX").string();
    // mkdtemp fills in the X's in place and creates the folder, so it needs the string's writable
    // buffer.
    if (mkdtemp(pattern.data()) == nullptr) {
        abort();
    }
    guard.root = pattern;
    platform::SetUnitRoot(guard.root);
}

}  // namespace fuzzsupport
