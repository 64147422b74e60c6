#!/usr/bin/env bash
# The test desktop's mail program: records the one argument that the opener hands it, and the descriptors it was
# started with (ls opens its listing as the next one: 0, 1, 2 and 3 where nothing else was passed on).
set -euo pipefail
record=${SONDEL_E2E_MAILTO_RECORD:?}
ls /proc/self/fd >"$record.fds"
printf '%s' "$*" >"$record.part"
printf '%s\n' "$#" >"$record.count"
mv "$record.part" "$record"
