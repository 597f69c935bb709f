// A throw-away device root for one test: created empty, made the unit of this
// process, removed with everything in it afterwards.
#pragma once

#include <filesystem>

namespace testsupport {

class TempUnit {
public:
    TempUnit();
    ~TempUnit();
    TempUnit(const TempUnit&) = delete;
    TempUnit& operator=(const TempUnit&) = delete;

    const std::filesystem::path& root() const { return root_; }

private:
    std::filesystem::path root_;
};

}  // namespace testsupport
