#!/usr/bin/env bash
# Runs the Windows back end's self-checking programs under Wine, in a Wine
# prefix of their own under /tmp with the device root mapped as drive U:,
# then checks from the host what they left: the value in the system's
# registry, the records of the unit's system log, nothing outside the root.
#
# KORVELIN_WIN32_BIN_DIR names the Windows build's programs (default
# <source>/build/win32/bin). The Korean faces come from the host's fonts
# (fonts-nanum), which Wine's font engine finds through fontconfig.
set -euo pipefail

source_dir=$(cd "$(dirname "$0")/../.." && pwd)
bin_dir=${KORVELIN_WIN32_BIN_DIR:-$source_dir/build/win32/bin}
programs=(kernel_objects_test text_test registry_test files_test shell_test glyphs_test)

fail() {
    echo "run_win32_tests: $*" >&2
    exit 1
}

command -v wine >/dev/null || fail "wine is not installed (tools/install-deps.sh)"
for program in "${programs[@]}" echo_args; do
    [[ -f $bin_dir/$program.exe ]] ||
        fail "$bin_dir/$program.exe is missing: build the win32 preset first"
done

work=$(mktemp -d /tmp/korvelin-wine-tests.XXXXXX)
export WINEPREFIX=$work/prefix WINEARCH=win64 WINEDEBUG=-all
# No Mono or Gecko installers when the prefix is made.
export WINEDLLOVERRIDES="mscoree,mshtml="
cleanup() {
    wineserver -k >/dev/null 2>&1 || true
    rm -rf "$work"
}
trap cleanup EXIT

wineboot -i >/dev/null 2>&1
wineserver -w
# No display needed: Wine's null graphics driver, GDI's drawing still works.
wine reg add 'HKCU\Software\Wine\Drivers' /v Graphics /d null /f >/dev/null 2>&1

root=$work/root
mkdir -p "$root/tests" "$root/NAND FLASH/Ex"
for program in "${programs[@]}"; do
    cp "$bin_dir/$program.exe" "$root/tests/"
done
# Where the unit keeps the programs the player starts: a folder with a space.
cp "$bin_dir/echo_args.exe" "$root/NAND FLASH/Ex/"
ln -s "$root" "$WINEPREFIX/dosdevices/u:"
export UNIT_ROOT='U:\' UNIT_TIME_SCALE=10

failed=0
for program in "${programs[@]}"; do
    if ! wine "U:\\tests\\$program.exe"; then
        echo "run_win32_tests: $program failed" >&2
        failed=1
    fi
done

# Three processes writing the system log at once: every record arrives
# whole, on a line of its own.
writers=3
per_writer=300
for ((i = 0; i < writers; ++i)); do
    wine 'U:\tests\kernel_objects_test.exe' log "$per_writer" 2>/dev/null &
done
wait
whole=$(grep -Ec '^ {0,9}[0-9]{1,10} kernel_objects_test\[[0-9]+\] concurrent record [0-9]+ of a line long enough to be written in pieces$' \
    "$root/system.log" || true)
lines=$(wc -l <"$root/system.log")
if [[ $whole != $((writers * per_writer)) || $lines != $((writers * per_writer + 2)) ]]; then
    echo "run_win32_tests: system.log has $whole whole records of $((writers * per_writer)), $lines lines" >&2
    failed=1
fi

# The registry test's value, read with the system's own tool.
if ! wine reg query 'HKCU\Software\KorvelinTest\Shell' /v Volume 2>/dev/null |
    tr -d '\r' | grep -Eq 'Volume[[:space:]]+REG_DWORD[[:space:]]+0x7$'; then
    echo "run_win32_tests: Volume = 7 not in the system's registry" >&2
    failed=1
fi
# The kernel test's records, in the window server's format.
records=$(grep -Ec '^ {0,9}[0-9]{1,10} kernel_objects_test\[[0-9]+\] kernel test ' \
    "$root/system.log" || true)
if [[ $records != 2 ]]; then
    echo "run_win32_tests: expected 2 records in system.log, found $records" >&2
    failed=1
fi
# Refused paths left nothing beside the root.
outside=$(find "$work" -maxdepth 1 -name 'outside*' | wc -l)
if [[ $outside != 0 ]]; then
    echo "run_win32_tests: a file was written outside the device root" >&2
    failed=1
fi

exit "$failed"
