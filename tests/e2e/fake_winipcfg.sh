#!/bin/sh
# A stand-in for winipcfg: "winipcfg /Batch REPORT" writes a report whose sixth line holds $SONDEL_FAKE_ADDRESS
# from its 32nd character, as the real tool's does.
[ "$1" = /Batch ] && [ -n "$2" ] || exit 2
printf '1\n2\n3\n4\n5\n       IP Address. . . . . . : %s\n' "${SONDEL_FAKE_ADDRESS:?}" >"$2"
