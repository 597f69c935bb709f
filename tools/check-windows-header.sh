#!/usr/bin/env bash
# The rule of the Win32 back end: the system's <windows.h> is included only
# by the back end's own files, those under a win32/ folder, and none of
# those includes our Win32-shaped declarations (platform/types.h and the
# headers built on it), whose names the system's would collide with.
# Prints each file that breaks it and fails; quiet when all keep it.
set -euo pipefail
cd "${1:-$(dirname "$0")/..}"
status=0
while IFS= read -r file; do
  case "$file" in
    */win32/*) ;;
    *) echo "outside a win32/ folder: $file includes <windows.h>"; status=1 ;;
  esac
  if grep -Eq '#include "platform/(types\.h|window/winuser\.h|window/window_paint\.h|graphics/gdi\.h|kernel/objects\.h)"' "$file"; then
    echo "beside our Win32-shaped declarations: $file includes <windows.h>"
    status=1
  fi
done < <(git ls-files '*.cpp' '*.h' | xargs grep -l '#include <windows\.h>' || true)
exit "$status"
