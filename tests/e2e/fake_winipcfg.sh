#!/bin/sh
# A stand-in for winipcfg: "winipcfg /Batch REPORT" writes a report whose sixth line holds $SONDEL_FAKE_ADDRESS
# from its 32nd character, as the real tool's does. Where SONDEL_FAKE_LOG names a file, each run appends REPORT to
# it; with SONDEL_FAKE_FIRST_RUN_SECONDS as well, the first run (the log still empty) takes that long, as a start
# on a busy log-in may.
[ "$1" = /Batch ] && [ -n "$2" ] || exit 2
if [ -n "${SONDEL_FAKE_LOG:-}" ]; then
  [ -s "$SONDEL_FAKE_LOG" ] || sleep "${SONDEL_FAKE_FIRST_RUN_SECONDS:-0}"
  printf '%s\n' "$2" >>"$SONDEL_FAKE_LOG"
fi
printf '1\n2\n3\n4\n5\n       IP Address. . . . . . : %s\n' "${SONDEL_FAKE_ADDRESS:?}" >"$2"
