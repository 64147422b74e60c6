#!/usr/bin/env bash
# The test desktop's mail program: records the one argument that the opener hands it.
set -euo pipefail
record=${SONDEL_E2E_MAILTO_RECORD:?}
printf '%s' "$*" >"$record.part"
printf '%s\n' "$#" >"$record.count"
mv "$record.part" "$record"
