// fmtx: the FM transmitter program of the emulated unit, installed as
// \NAND FLASH\Ex\fmt.exe.
#include "fmtx/fm_transmitter.h"
#include "platform/kernel/unit.h"
#include "platform/shell/command_line.h"

int main(int argc, char** argv) {
    platform::ConsumeRootOption(argc, argv);
    return RunFmtx(platform::ProgramCommandLine(argc, argv));
}
