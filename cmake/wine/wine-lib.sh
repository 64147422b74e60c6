# Shared by the Wine scripts: a finished prefix made once per build tree and copied, and a virtual X server.
# Source it; it defines functions only.
# shellcheck shell=bash

# shellcheck source-path=SCRIPTDIR source=../../scripts/lib/desktop.sh
source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib/desktop.sh"

# Wine separates entries with ";"; a "," only lists libraries that share one entry's load order.
SONDEL_WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"

# The longest that a script waits for the build tree's lock: longer than making a new prefix takes, even on a
# loaded machine.
SONDEL_WINE_LOCK_LIMIT=300

sondel_wine_locked() {
  echo "${0##*/}: $state/lock stayed taken for $SONDEL_WINE_LOCK_LIMIT s" >&2
  exit 1
}

sondel_wine_env() {
  export WINEDEBUG=-all
  # Wine writes a Unix file name in the locale's character set: under the C locale (no LANG, as in a container) a
  # name with a letter beyond ASCII cannot be made at all.
  export LC_ALL=C.UTF-8
  # No Mono or Gecko prompts, and no menu entries or file associations written into the user's home.
  export WINEDLLOVERRIDES="$SONDEL_WINEDLLOVERRIDES"
}

# Makes "$1/template" once: a new prefix takes some 15 s, a copy of it about one.
sondel_wine_template() {
  local state=$1 building
  if [ -f "$state/template/.sondel-ready" ]; then return 0; fi
  building=$(mktemp -d "$state/template.XXXXXX")
  (
    sondel_wine_env
    unset DISPLAY
    WINEPREFIX=$building timeout 180 wineboot --init >/dev/null 2>&1 &&
      WINEPREFIX=$building timeout 60 wine reg add 'HKCU\Software\Wine\WineDbg' /v ShowCrashDialog /t REG_DWORD /d 0 \
        /f >/dev/null 2>&1 &&
      WINEPREFIX=$building timeout 60 wineserver -w
  ) || {
    echo "wine-run: could not make a Wine prefix" >&2
    # A wineserver left running would hold the lock that its parent had open.
    (sondel_wine_env; WINEPREFIX=$building timeout 20 wineserver -k 2>/dev/null)
    rm -rf "$building"
    return 1
  }
  touch "$building/.sondel-ready"
  rm -rf "$state/template"
  mv "$building" "$state/template"
}

# Copies the finished prefix to "$2" (which must not exist yet).
sondel_wine_copy_prefix() {
  local state=$1 target=$2
  sondel_wine_template "$state" || return 1
  cp -a "$state/template" "$target.partial" && mv "$target.partial" "$target"
}

# Starts Xvfb on a free display, detached from the caller; prints "<display number> <pid>".
sondel_xvfb_start() {
  desktop_start_xvfb /dev/null 1280x1024x24 || return 1
  echo "${DESKTOP_DISPLAY#:} $DESKTOP_XVFB_PID"
}
