#!/usr/bin/env bash
# "&Invia per E-Mail" under Wine with recipients that the ANSI code page can't carry or that would break the
# registered command's quoting: each reaches the mail program registered for mailto: in the prefix as exactly one
# argument, which decodes to the URL as typed, and no handle of the bar's but the standard ones.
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

for recipient in 'Łukasz@x.pl' 'zoëア@x.org' 'x@y.org" -evil "z'; do
  note "the recipient \"$recipient\""
  rm -f "$record"
  choose "$BAR_PID" "$BAR" i
  wait_for_dialog prompt "Invia E-Mail"
  # Pasted, as a user may: xdotool types letters outside the keyboard map by remapping a key, which Wine only
  # picks up some of the time.
  printf '%s' "$recipient" | xclip -selection clipboard
  wait_until 5 clipboard_is "$recipient" || fail "the recipient did not reach the clipboard"
  xdotool key ctrl+v
  xdotool key Return
  wait_until 20 test -s "$record" || fail "the mail program was not started"
  mapfile -t arguments <"$record"
  ((${#arguments[@]} == 1)) ||
    fail "the mail program got ${#arguments[@]} arguments: $(printf '[%s] ' "${arguments[@]}")"
  expected="mailto:$recipient?subject=IP $address by Sondel"
  decoded=$(percent_decoded "${arguments[0]}")
  [[ $decoded == "$expected" ]] || fail "the mail program got \"${arguments[0]}\" (\"$decoded\"), not \"$expected\""
  still_runs bar
done
# Wine gives each program that its shell starts inheritable handles of processes of its own; nothing else may come.
[[ -f $handles ]] || fail "the mail program listed no handles"
inherited=$(grep -v ' Process$' "$handles" || true)
[[ -z $inherited ]] || fail "the mail program inherited handles of the bar: $inherited"

end_with_esci bar "$BAR"
note "passed"
