# Sourced by the tools that drive a headless unit of their own (gallery,
# trace diagrams, benchmarks), after they have set `bin`, the folder of the
# programs:
#   build_if_missing   builds the release preset when devctl or the player
#                      is missing from $bin
#   new_unit NAME      brings a unit up headless in a scratch device root
#                      /tmp/korvelin-NAME-XXXXXX; fails when it does not start
#   devctl ARGS...     devctl bound to that root
#   stop_unit          takes the unit down and removes its root; also done
#                      when the tool exits
root=""
devctl() { "$bin/devctl" --root "$root" "$@"; }
stop_unit() {
  if [ -n "$root" ]; then
    devctl down >/dev/null 2>&1 || true
    rm -rf "$root"
    root=""
  fi
}
trap stop_unit EXIT
new_unit() {
  root=$(mktemp -d "/tmp/korvelin-$1-XXXXXX")
  devctl up --headless >/dev/null
}
build_if_missing() {
  if [ ! -x "$bin/devctl" ] || [ ! -x "$bin/korvelin" ]; then
    cmake --preset release >/dev/null
    cmake --build --preset release --parallel "$(nproc)" >/dev/null
  fi
}
