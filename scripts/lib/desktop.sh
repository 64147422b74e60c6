# The one way to start a private desktop: Xvfb on a display that it picks itself, and openbox on it. Sourced by
# scripts/run, scripts/bench, the end-to-end tests and the Wine runner; scripts/with-desktop runs a command on one.
# It defines functions only, and each wait in it is bounded.
# shellcheck shell=bash

# process_alive PID: the process exists and is no zombie waiting to be reaped.
process_alive() {
  local stat
  stat=$(cat "/proc/$1/stat" 2>/dev/null) || return 1
  stat=${stat##*) }
  [[ ${stat:0:1} != Z ]]
}

# desktop_start_xvfb LOG [SCREEN]: starts Xvfb on a free display, in a session of its own so that it outlives no
# caller by accident yet ignores the terminal's signals; sets DESKTOP_DISPLAY (":N") and DESKTOP_XVFB_PID. Fails
# when no display was named within 30 s: generous, for a machine busy with many desktops at once.
desktop_start_xvfb() {
  local log=$1 screen=${2:-1024x768x24} number_file tries=0
  number_file=$(mktemp "${TMPDIR:-/tmp}/sondel-display.XXXXXX") || return 1
  setsid Xvfb -displayfd 3 -screen 0 "$screen" -nolisten tcp 3>"$number_file" </dev/null >"$log" 2>&1 9>&- &
  DESKTOP_XVFB_PID=$!
  while [[ ! -s $number_file ]] && ((tries++ < 300)); do
    process_alive "$DESKTOP_XVFB_PID" || break
    sleep 0.1
  done
  DESKTOP_DISPLAY=:$(tr -dc 0-9 <"$number_file")
  rm -f "$number_file"
  if [[ $DESKTOP_DISPLAY == : ]]; then
    kill "$DESKTOP_XVFB_PID" 2>/dev/null || true
    echo "Xvfb did not start" >&2
    return 1
  fi
}

# openbox names itself on the root before it handles map requests, and publishes its client list only once it
# does: a window mapped in between would never appear.
window_manager_runs() { xprop -root _NET_CLIENT_LIST 2>/dev/null | grep -q '(WINDOW)'; }

# desktop_start_window_manager LOG: starts openbox on $DISPLAY and sets DESKTOP_WM_PID; fails when it does not
# handle windows within 30 s.
desktop_start_window_manager() {
  local tries=0
  openbox --sm-disable </dev/null >"$1" 2>&1 9>&- &
  DESKTOP_WM_PID=$!
  until window_manager_runs; do
    if ((tries++ >= 300)) || ! process_alive "$DESKTOP_WM_PID"; then
      echo "openbox did not start" >&2
      return 1
    fi
    sleep 0.1
  done
}

# desktop_start LOG_FOLDER [SCREEN]: Xvfb and openbox, their output in LOG_FOLDER/xvfb.log and openbox.log; exports
# DISPLAY and drops what would send programs to another display or session.
desktop_start() {
  desktop_start_xvfb "$1/xvfb.log" "${2:-}" || return 1
  export DISPLAY=$DESKTOP_DISPLAY
  unset WAYLAND_DISPLAY XAUTHORITY
  desktop_start_window_manager "$1/openbox.log"
}

# desktop_stop: ends the window manager and the X server that desktop_start started, killing one that stays.
desktop_stop() {
  local pid tries
  for pid in ${DESKTOP_WM_PID:-} ${DESKTOP_XVFB_PID:-}; do
    kill -TERM "$pid" 2>/dev/null || continue
    tries=0
    while process_alive "$pid" && ((tries++ < 50)); do sleep 0.1; done
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  DESKTOP_WM_PID='' DESKTOP_XVFB_PID=''
}
