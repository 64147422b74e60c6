# The Windows programs under Wine on the end-to-end tests' private desktop: the Wine tests source this, which
# brings in the helpers that every end-to-end test shares.
# shellcheck shell=bash

# shellcheck source-path=SCRIPTDIR source=lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib.sh"

# shellcheck source-path=SCRIPTDIR source=../../cmake/wine/wine-lib.sh
source "$(dirname "${BASH_SOURCE[0]}")/../../cmake/wine/wine-lib.sh"

# wine_prefix STATE_DIR: a private prefix for this test, copied from the build tree's finished one; exports
# WINEPREFIX and stops the prefix's wineserver at cleanup.
wine_prefix() {
  sondel_wine_env
  export WINEPREFIX=$E2E_TMP/prefix
  "$(dirname "${BASH_SOURCE[0]}")/../../cmake/wine/wine-prefix" "$1" "$WINEPREFIX" || fail "no Wine prefix"
  E2E_CLEANUPS+=(stop_wine)
}

stop_wine() { timeout 20 wineserver -k 2>/dev/null || true; }

# install_windows_programs FOLDER PROGRAM...: copies the programs into FOLDER, as unpacking the zip would.
install_windows_programs() {
  local folder=$1
  shift
  mkdir -p "$folder"
  cp "$@" "$folder/"
}

# windows_setup STATE_DIR FOLDER_NAME PROGRAM...: what every Wine test starts with: the programs copied into
# $E2E_TMP/FOLDER_NAME (a name with spaces and non-ASCII letters) and a private prefix. Sets WINDOWS_FOLDER.
windows_setup() {
  local state=$1
  WINDOWS_FOLDER=$E2E_TMP/$2
  shift 2
  install_windows_programs "$WINDOWS_FOLDER" "$@"
  wine_prefix "$state"
}

# A Windows program under Wine that should be quick, given a bound all the same.
wine_bounded() { timeout 60 wine "$@"; }

# The report that winipcfg.exe prints, its lines without the CR of the Windows console.
windows_report() { wine_bounded "$1" | tr -d '\r'; }

# start_name_squatter KIND PROBE_TOOL_EXE: a program that holds a named object of KIND (Mutex, Event, Semaphore,
# Timer, Mapping or Job) under the bar's name until end_name_squatter; started once it holds it.
start_name_squatter() {
  local ready=$E2E_TMP/squatter-$1.ready
  e2e_start "squatter-$1" wine "$2" /Squat "$1" 'Local\org.example.Sondel.Bar' "$(winepath -w "$ready" 2>/dev/null)"
  NAME_SQUATTER=squatter-$1
  NAME_SQUATTER_PID=$STARTED_PID
  wait_until 20 test -s "$ready" || fail "the $1 squatter did not start"
}

end_name_squatter() {
  kill -KILL "$NAME_SQUATTER_PID"
  wait_until 10 ended "$NAME_SQUATTER" || fail "$NAME_SQUATTER outlived SIGKILL"
}
