// fmtx: the FM transmitter program of the emulated unit, installed as
// \NAND FLASH\Ex\fmt.exe.
#include "platform/kernel/unit.h"
#include "platform/shell/command_line.h"
#include "unit/fmtx/fm_transmitter.h"

int main(int argc, char** argv) {
    platform::ConsumeRootOption(argc, argv);
    return RunFmtx(platform::ProgramCommandLine(argc, argv));
}
