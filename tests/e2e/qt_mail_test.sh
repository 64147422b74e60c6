#!/usr/bin/env bash
# The installed bar's e-mail hand-off as a user meets it: a recipient pasted into the input box reaches the mail
# program with control characters and quotes percent-encoded and everything else as typed; a paste past 254 characters
# is refused as an address, never cut; the mail program, and the tool, get no descriptor of the bar's but 0, 1 and 2.
# Usage: qt_mail_test.sh INSTALLED_SONDEL
# The windows are found by wait_for_window and wait_for_dialog, which set the variables that they are given.
# shellcheck disable=SC2154
# shellcheck source-path=SCRIPTDIR source=lib.sh
source "$(dirname "$0")/lib.sh"

sondel=${1:?installed sondel}
[[ -x $sondel ]] || fail "$sondel is not installed: build with the linux preset, which installs"

install_mailto_recorder
e2e_start_desktop

# The bar finds its tool beside itself: a copy of the installed tree whose winipcfg first lists its descriptors
# (ls opens its listing as the next one: 0, 1, 2 and 3 where nothing else was passed on).
prefix=$(cd "$(dirname "$sondel")/.." && pwd)
cp -a "$prefix" "$E2E_TMP/install"
mv "$E2E_TMP/install/bin/winipcfg" "$E2E_TMP/install/bin/winipcfg.real"
tool_fds=$E2E_TMP/tool.fds
cat >"$E2E_TMP/install/bin/winipcfg" <<EOF
#!/bin/sh
ls /proc/self/fd | paste -sd' ' >>'$tool_fds'
exec "\$(dirname "\$0")/winipcfg.real" "\$@"
EOF
chmod +x "$E2E_TMP/install/bin/winipcfg"
address=$(expected_address "$E2E_TMP/install/bin/winipcfg.real")

# The bar starts with 0, 1 and 2 alone, whatever the test's runner left open: any other that its children hold is
# the bar's.
# shellcheck disable=SC2016
start_bar 20 bash -c 'for fd in $(ls /proc/$$/fd); do ((fd <= 2)) || eval "exec $fd>&-"; done; exec "$@"' \
  standard-descriptors-only "$E2E_TMP/install/bin/sondel"
bar_pid=$BAR_PID bar=$BAR

note "the tool gets 0, 1 and 2 alone"
wait_until 5 test -s "$tool_fds" || fail "the tool was not started"
[[ $(head -n1 "$tool_fds") == "0 1 2 3" ]] || fail "the tool was started with the descriptors $(head -n1 "$tool_fds")"

# send RECIPIENT: pastes RECIPIENT into the input box, presses Return and waits for the mail program.
send() {
  rm -f "$SONDEL_E2E_MAILTO_RECORD"
  printf '%s' "$1" | xclip -selection clipboard
  wait_until 5 clipboard_is "$1" || fail "xclip did not take the clipboard"
  choose "$bar_pid" "$bar" i
  wait_for_dialog input "Invia E-Mail"
  xdotool key ctrl+v Return
  wait_until 10 test -s "$SONDEL_E2E_MAILTO_RECORD" || {
    still_runs bar
    fail "the mail program was not started"
  }
  [[ $(<"$SONDEL_E2E_MAILTO_RECORD.count") == 1 ]] || fail "the URL did not reach the mail program as one argument"
}

# The longest recipient, 254 characters, goes whole.
long=x@$(printf 'y%.0s' {1..252})
declare -A sent=(
  ["a"$'\n'"b@example.org"]="a%0Ab@example.org"
  [$'\t'"c"$'\e'"]0;t"$'\a'"@example.org"]="%09c%1B]0;t%07@example.org"
  ["d"$'\x7f'"e"$'\u0085'"f"$'\u00a0'"@example.org"]="d%7Fe%C2%85f"$'\u00a0'"@example.org"
  ["zoë \"q\" 100%25&cc=r@example.org"]="zoë %22q%22 100%25&cc=r@example.org"
  ["$long"]="$long"
)
for recipient in "${!sent[@]}"; do
  note "pasted: $(printf '%q' "${recipient:0:40}") (${#recipient} characters)"
  send "$recipient"
  url="mailto:${sent[$recipient]}?subject=IP $address by Sondel"
  [[ $(<"$SONDEL_E2E_MAILTO_RECORD") == "$url" ]] ||
    fail "the mail program got $(printf '%q' "$(<"$SONDEL_E2E_MAILTO_RECORD")"), not $(printf '%q' "$url")"
  [[ $(paste -sd' ' "$SONDEL_E2E_MAILTO_RECORD.fds") == "0 1 2 3" ]] ||
    fail "the mail program was started with the descriptors $(paste -sd' ' "$SONDEL_E2E_MAILTO_RECORD.fds")"
  still_runs bar
done
note "pasted: 255 characters, one past the longest recipient: refused as an address, and the bar goes on"
check_refused "$bar_pid" "$bar" "x@$(printf 'y%.0s' {1..253})" "$SONDEL_E2E_MAILTO_RECORD"
still_runs bar
end_with_esci bar "$bar"
note "passed"
