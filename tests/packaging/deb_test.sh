#!/usr/bin/env bash
# The Debian package as a user gets it: lintian finds no error or warning, the unpacked tree is complete and clean
# under the desktop's validators, and the unpacked bar runs under a real window manager: it shows an address (the
# one its own winipcfg reports), and its report folder is gone after "Esci".
# Usage: deb_test.sh PACKAGE.deb
# The windows are found by wait_for_window, which sets the variable that it is given.
# shellcheck disable=SC2154
# shellcheck source-path=SCRIPTDIR source=../e2e/lib.sh
source "$(dirname "$0")/../e2e/lib.sh"

deb=$(realpath "${1:?the .deb}")
[[ -f $deb ]] || fail "no package $deb: cpack --preset linux makes it"
[[ ${deb##*/} == sondel_1.0.0-1_amd64.deb ]] || fail "the package is named ${deb##*/}"

note "lintian: no error, no warning"
# As root lintian adds a line that it should not run so; the tags are what counts.
lintian --fail-on error,warning "$deb" >"$E2E_TMP/lintian.log" 2>&1 ||
  fail "lintian: $(grep -v 'root privileges' "$E2E_TMP/lintian.log")"
! grep -E '^[EW]:' "$E2E_TMP/lintian.log" || fail "lintian reports errors or warnings"

note "the control fields"
fields=$(dpkg-deb -f "$deb" Package Version Architecture Section Priority Maintainer Homepage Depends Description)
for expected in "Package: sondel" "Version: 1.0.0-1" "Section: net" "Priority: optional" \
  "Maintainer: The Sondel developers <sondel@example.org>" "Homepage: https://sondel.example.org" \
  "Depends: .*libqt6widgets6"; do
  grep -qx "$expected.*" <<<"$fields" || fail "no \"$expected\" among the control fields: $fields"
done

note "unpacked: every file, and clean under the validators"
root=$E2E_TMP/root
dpkg-deb -x "$deb" "$root"
bash "$(dirname "$0")/installed_tree_check.sh" "$root/usr" "$root/etc" || fail "the unpacked tree is not right"
for document in copyright changelog.gz changelog.Debian.gz; do
  [[ -f $root/usr/share/doc/sondel/$document ]] || fail "no usr/share/doc/sondel/$document"
done
[[ -f $root/usr/share/lintian/overrides/sondel ]] || fail "no lintian overrides in the package"

note "the unpacked bar: --version without a display, then a bar that shows the address"
version=$(env -u DISPLAY "$root/usr/bin/sondel" --version) || fail "sondel --version failed"
[[ $version == "Sondel 1.0.0" ]] || fail "sondel --version printed \"$version\""

e2e_start_desktop
address=$(expected_address "$root/usr/bin/winipcfg")
e2e_start bar "$root/usr/bin/sondel"
bar_pid=$STARTED_PID
wait_for_window bar 10 window_of_pid "$bar_pid" || fail "the unpacked bar did not appear"
check_report_folder
check_bar_shows_address "$bar_pid" "$bar" "$address"

end_with_esci bar "$bar"
no_report_folder || fail "the report folder is left after Esci: $(report_folders)"
note "passed"
