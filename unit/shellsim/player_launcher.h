// Starting the player program from the shell. The player is a program of the
// build (korvelin beside the shell's own program), not one of the unit's
// device paths, so the shell starts it directly rather than through
// ShellExecuteExW.
#pragma once

#include <filesystem>
#include <vector>

class PlayerLauncher {
public:
    virtual ~PlayerLauncher() = default;
    // Starts the player with the launch mode as its command line ("0" full
    // screen, "1" PIP). False when it could not be started.
    virtual bool Launch(int launchMode) = 0;
};

// <folder>/korvelin started with the unit's environment; a detached
// thread collects its exit status so it never lingers as a zombie.
class SpawnPlayerLauncher final : public PlayerLauncher {
public:
    explicit SpawnPlayerLauncher(std::filesystem::path program) : program_(std::move(program)) {}
    bool Launch(int launchMode) override;

private:
    std::filesystem::path program_;
};

// Test double: remembers the launch modes asked for.
class RecordingPlayerLauncher final : public PlayerLauncher {
public:
    bool Launch(int launchMode) override {
        modes.push_back(launchMode);
        return succeed;
    }
    std::vector<int> modes;
    bool succeed = true;
};

// The player beside the program that is running now.
std::filesystem::path PlayerBesideThisProgram();
