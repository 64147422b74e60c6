#!/usr/bin/env bash
# An install of one's own into another prefix, as the README gives it (`cmake --install BUILD --prefix PREFIX`):
# every file lands under that prefix, the autostart entry in PREFIX/etc/xdg/autostart included, and nothing in the
# prefix that the build was configured with.
# Usage: install_elsewhere_test.sh CMAKE BUILD_DIR
set -euo pipefail

cmake=${1:?cmake}
build=${2:?build folder}
prefix=$(mktemp -d "${TMPDIR:-/tmp}/sondel-prefix.XXXXXX")
trap 'rm -rf "$prefix"' EXIT

"$cmake" --install "$build" --prefix "$prefix" >"$prefix.log" 2>&1 || {
  cat "$prefix.log" >&2
  rm -f "$prefix.log"
  exit 1
}
outside=$(grep -E '^-- (Installing|Up-to-date): ' "$prefix.log" | sed 's/^-- [A-Za-z-]*: //' | grep -v "^$prefix/" || true)
rm -f "$prefix.log"
[[ -z $outside ]] || {
  echo "FAIL: installed outside $prefix: $outside" >&2
  exit 1
}
bash "$(dirname "$0")/installed_tree_check.sh" "$prefix"
