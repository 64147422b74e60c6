# The one way to start a private desktop: Xvfb on a display that it picks itself, and a window manager on it
# (openbox unless another is named). Sourced by scripts/run, scripts/bench, the end-to-end tests and the Wine
# runner; scripts/with-desktop runs a command on one. It defines functions only, and each wait in it is bounded.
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

# The window managers that desktops run, as desktop_start_window_manager names them.
# shellcheck disable=SC2034 # read by the scripts that source this one
DESKTOP_WINDOW_MANAGERS=(openbox icewm mutter kwin_x11 xfwm4 fluxbox metacity fvwm jwm i3 awesome gnome-shell)

# A window manager names itself on the root before it handles map requests; openbox, icewm, mutter and kwin publish
# their client list only once they do, and a window mapped in between would never appear. The others publish the list
# with their first client only: their check window is the sign there.
window_manager_runs() {
  if [[ ! ${1:-openbox} =~ ^(openbox|icewm|mutter|kwin_x11|gnome-shell)$ ]]; then
    xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id # 0x'
  else
    xprop -root _NET_CLIENT_LIST 2>/dev/null | grep -q '(WINDOW)'
  fi
}

# desktop_window_manager_command NAME: sets DESKTOP_WM_COMMAND, the argument list that starts NAME (one of
# DESKTOP_WINDOW_MANAGERS) on $DISPLAY in place of any other.
desktop_window_manager_command() {
  case $1 in
    openbox) DESKTOP_WM_COMMAND=(openbox --sm-disable --replace) ;;
    icewm) DESKTOP_WM_COMMAND=(icewm --replace) ;;
    mutter) DESKTOP_WM_COMMAND=(mutter --x11 --replace --sm-disable) ;;
    kwin_x11) DESKTOP_WM_COMMAND=(kwin_x11 --replace --no-kactivities) ;;
    xfwm4) DESKTOP_WM_COMMAND=(xfwm4 --replace --sm-client-disable --compositor=off) ;;
    fluxbox) DESKTOP_WM_COMMAND=(fluxbox) ;;
    metacity) DESKTOP_WM_COMMAND=(metacity --replace --sm-disable) ;;
    fvwm) DESKTOP_WM_COMMAND=(fvwm -r) ;;
    jwm) DESKTOP_WM_COMMAND=(jwm) ;;
    i3) DESKTOP_WM_COMMAND=(i3 --replace) ;;
    awesome) DESKTOP_WM_COMMAND=(awesome --replace) ;;
    gnome-shell) DESKTOP_WM_COMMAND=(gnome-shell --x11 --replace --sm-disable) ;;
    *)
      echo "unknown window manager $1" >&2
      return 1
      ;;
  esac
}

# desktop_start_session_bus LOG: a session bus of the desktop's own (mutter, kwin and xfwm4 want one), exported
# in DBUS_SESSION_BUS_ADDRESS; sets DESKTOP_BUS_PID. Fails when it gave no address within 30 s.
desktop_start_session_bus() {
  local address_file tries=0
  address_file=$(mktemp "${TMPDIR:-/tmp}/sondel-bus.XXXXXX") || return 1
  dbus-daemon --session --nofork --print-address=3 3>"$address_file" </dev/null >"$1" 2>&1 9>&- &
  DESKTOP_BUS_PID=$!
  while [[ ! -s $address_file ]] && ((tries++ < 300)); do
    process_alive "$DESKTOP_BUS_PID" || break
    sleep 0.1
  done
  DBUS_SESSION_BUS_ADDRESS=$(head -n 1 "$address_file")
  rm -f "$address_file"
  [[ -n $DBUS_SESSION_BUS_ADDRESS ]] || {
    echo "the session bus did not start" >&2
    return 1
  }
  export DBUS_SESSION_BUS_ADDRESS
}

# desktop_start_window_manager LOG [NAME]: starts the window manager NAME (openbox unless given) on $DISPLAY and
# sets DESKTOP_WM_PID; fails when it does not handle windows within 30 s. Any but openbox and icewm gets a session
# bus first (DESKTOP_BUS_PID).
desktop_start_window_manager() {
  local name=${2:-openbox} tries=0
  desktop_window_manager_command "$name" || return 1
  DESKTOP_BUS_PID='' DESKTOP_SYSTEM_BUS_PID=''
  if [[ $name == gnome-shell ]]; then
    # GNOME Shell ends without a system bus to ask for logind: a private one stands in, with nothing on it.
    desktop_start_session_bus "${1%.log}.system-bus.log" || return 1
    DESKTOP_SYSTEM_BUS_PID=$DESKTOP_BUS_PID
    export DBUS_SYSTEM_BUS_ADDRESS=$DBUS_SESSION_BUS_ADDRESS
    # Its settings in a file of the desktop's own, without banners, which would cover the top of the screen.
    mkdir -p "${XDG_CONFIG_HOME:-$HOME/.config}/glib-2.0/settings"
    printf '[org/gnome/desktop/notifications]\nshow-banners=false\n' \
      >"${XDG_CONFIG_HOME:-$HOME/.config}/glib-2.0/settings/keyfile"
    export GSETTINGS_BACKEND=keyfile
  fi
  if [[ $name != openbox && $name != icewm ]]; then
    desktop_start_session_bus "${1%.log}.bus.log" || return 1
  fi
  "${DESKTOP_WM_COMMAND[@]}" </dev/null >"$1" 2>&1 9>&- &
  DESKTOP_WM_PID=$!
  until window_manager_runs "$name"; do
    if ((tries++ >= 300)) || ! process_alive "$DESKTOP_WM_PID"; then
      echo "$name did not start" >&2
      return 1
    fi
    sleep 0.1
  done
}

# desktop_start LOG_FOLDER [SCREEN [WINDOW_MANAGER]]: Xvfb and a window manager (openbox unless named), their output
# in LOG_FOLDER/xvfb.log and LOG_FOLDER/WINDOW_MANAGER.log; exports DISPLAY and drops what would send programs to
# another display or session.
desktop_start() {
  local name=${3:-openbox}
  desktop_start_xvfb "$1/xvfb.log" "${2:-}" || return 1
  export DISPLAY=$DESKTOP_DISPLAY
  unset WAYLAND_DISPLAY XAUTHORITY
  desktop_start_window_manager "$1/$name.log" "$name"
}

# desktop_stop: ends the window manager and the X server that desktop_start started, killing one that stays.
desktop_stop() {
  local pid tries
  for pid in ${DESKTOP_WM_PID:-} ${DESKTOP_BUS_PID:-} ${DESKTOP_SYSTEM_BUS_PID:-} ${DESKTOP_XVFB_PID:-}; do
    kill -TERM "$pid" 2>/dev/null || continue
    tries=0
    while process_alive "$pid" && ((tries++ < 50)); do sleep 0.1; done
    kill -KILL "$pid" 2>/dev/null || true
    wait "$pid" 2>/dev/null || true
  done
  DESKTOP_WM_PID='' DESKTOP_BUS_PID='' DESKTOP_SYSTEM_BUS_PID='' DESKTOP_XVFB_PID=''
}
