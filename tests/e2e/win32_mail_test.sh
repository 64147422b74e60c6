#!/usr/bin/env bash
# "&Invia per E-Mail" under Wine with recipients that the ANSI code page can't carry or that would break the
# registered command's quoting: each reaches the mail program registered for mailto: in the prefix as exactly one
# argument, which decodes to the URL as typed, and no handle of the bar's but the standard ones. Control characters
# arrive percent-encoded, as on Linux; a paste past 254 characters is refused as an address, never cut, and the bar
# goes on.
# Usage: win32_mail_test.sh SONDEL_EXE WINIPCFG_EXE PROBE_TOOL_EXE WINE_STATE_DIR
# shellcheck disable=SC2154
# shellcheck source-path=SCRIPTDIR source=wine_lib.sh
source "$(dirname "$0")/wine_lib.sh"

sondel=${1:?sondel.exe}
winipcfg=${2:?winipcfg.exe}
probe_tool=${3:?probe_tool.exe}
wine_state=${4:?Wine state folder of the build tree}

windows_setup "$wine_state" "Programmi di Zoë" "$sondel" "$winipcfg"
folder=$WINDOWS_FOLDER
install_windows_programs "$E2E_TMP/Posta" "$probe_tool"
e2e_start_desktop

# The mail program: the probe, which writes each argument it gets on a line of its own.
record=$E2E_TMP/mail.txt
mailer=$(wine_bounded winepath -w "$E2E_TMP/Posta/${probe_tool##*/}" | tr -d '\r')
record_path=$(wine_bounded winepath -w "$record" | tr -d '\r')
command="\"$mailer\" /Echo \"$record_path\" \"%1\""
wine_bounded reg add 'HKCR\mailto\shell\open\command' /ve /d "$command" /f >/dev/null ||
  fail "could not register the mail program"

address=$(windows_report "$folder/winipcfg.exe" | sed -n 6p)
address=${address:31:100}

# The mail program lists there each handle that it inherited besides its standard ones.
handles=$E2E_TMP/handles.txt
SONDEL_PROBE_HANDLES=$(wine_bounded winepath -w "$handles" | tr -d '\r')
export SONDEL_PROBE_HANDLES
start_bar 20 wine "$folder/sondel.exe"

# percent_decoded TEXT: TEXT with each %XX replaced by its byte.
percent_decoded() { printf '%b' "${1//%/\\x}"; }

# send RECIPIENT: pastes RECIPIENT into the input box (as a user may: xdotool types letters outside the keyboard map
# by remapping a key, which Wine only picks up some of the time), presses Return and sets SENT to the one argument
# that the mail program got.
send() {
  rm -f "$record"
  choose "$BAR_PID" "$BAR" i
  wait_for_dialog prompt "Invia E-Mail"
  printf '%s' "$1" | xclip -selection clipboard
  wait_until 5 clipboard_is "$1" || fail "the recipient did not reach the clipboard"
  xdotool key ctrl+v
  xdotool key Return
  wait_until 20 test -s "$record" || {
    still_runs bar
    fail "the mail program was not started"
  }
  mapfile -t arguments <"$record"
  ((${#arguments[@]} == 1)) ||
    fail "the mail program got ${#arguments[@]} arguments: $(printf '[%s] ' "${arguments[@]}")"
  SENT=${arguments[0]}
}

for recipient in 'Łukasz@x.pl' 'zoëア@x.org' 'x@y.org" -evil "z'; do
  note "the recipient \"$recipient\""
  send "$recipient"
  expected="mailto:$recipient?subject=IP $address by Sondel"
  decoded=$(percent_decoded "$SENT")
  [[ $decoded == "$expected" ]] || fail "the mail program got \"$SENT\" (\"$decoded\"), not \"$expected\""
  still_runs bar
done

# What the mail program gets for each paste. A one-line field keeps the first line of a paste.
# The longest recipient, 254 characters, goes whole.
long=x@$(printf 'y%.0s' {1..252})
declare -A sent=(
  [$'\t'"c"$'\e'"]0;t"$'\a'"@x.org"]="%09c%1B]0;t%07@x.org"
  ["d"$'\x7f'"e"$'\u0085'"f"$'\u00a0'"@x.org"]="d%7Fe%C2%85f"$'\u00a0'"@x.org"
  ["a@x.org"$'\n'"b"]="a@x.org"
  ["$long"]="$long"
)
for recipient in "${!sent[@]}"; do
  note "pasted: $(printf '%q' "${recipient:0:40}") (${#recipient} characters)"
  send "$recipient"
  expected="mailto:${sent[$recipient]}?subject=IP $address by Sondel"
  [[ $SENT == "$expected" ]] || fail "the mail program got $(printf '%q' "$SENT"), not $(printf '%q' "$expected")"
  still_runs bar
done
note "pasted: 255 characters, one past the longest recipient: refused as an address, and the bar goes on"
check_refused "$BAR_PID" "$BAR" "x@$(printf 'y%.0s' {1..253})" "$record"
still_runs bar
note "pasted: 253 C1 controls, a URL too long once encoded: refused as an address, and the bar goes on"
check_refused "$BAR_PID" "$BAR" "@$(printf '\u0085%.0s' {1..253})" "$record"
still_runs bar

# Wine gives each program that its shell starts inheritable handles of processes of its own; nothing else may come.
[[ -f $handles ]] || fail "the mail program listed no handles"
inherited=$(grep -v ' Process$' "$handles" || true)
[[ -z $inherited ]] || fail "the mail program inherited handles of the bar: $inherited"

end_with_esci bar "$BAR"
note "passed"
