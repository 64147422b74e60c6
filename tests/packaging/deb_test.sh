#!/usr/bin/env bash
# The Debian package as a user gets it: lintian finds no error or warning, the unpacked tree is complete and clean
# under the desktop's validators, and the package installed with apt asks for what its features use; the desktop's
# autostart runner starts the installed bar under a real window manager, where it shows an address (the one its own
# winipcfg reports) and leaves no report folder after "Esci"; after `apt-get remove`, the autostart entry that stays
# (a conffile) starts nothing and says nothing.
# Usage: deb_test.sh PACKAGE.deb   (as root: the package is installed and purged again)
# The windows are found by wait_for_window, which sets the variable that it is given.
# shellcheck disable=SC2154
# shellcheck source-path=SCRIPTDIR source=../e2e/lib.sh
source "$(dirname "$0")/../e2e/lib.sh"

deb=$(realpath "${1:?the .deb}")
[[ -f $deb ]] || fail "no package $deb: cmake --workflow --preset linux-package makes it"
version=$(dpkg-deb -f "$deb" Version)
[[ ${deb##*/} == "sondel_${version}_amd64.deb" ]] || fail "the package of version $version is named ${deb##*/}"
upstream_version=${version%-*}

note "lintian: no error, no warning"
# As root lintian adds a line that it should not run so; the tags are what counts.
lintian --fail-on error,warning "$deb" >"$E2E_TMP/lintian.log" 2>&1 ||
  fail "lintian: $(grep -v 'root privileges' "$E2E_TMP/lintian.log")"
! grep -E '^[EW]:' "$E2E_TMP/lintian.log" || fail "lintian reports errors or warnings"

note "the control fields"
fields=$(dpkg-deb -f "$deb" Package Version Architecture Section Priority Maintainer Homepage Depends Recommends \
  Description)
for expected in "Package: sondel" "Version: $upstream_version-1" "Section: net" "Priority: optional" \
  "Maintainer: The Sondel developers <sondel@example.org>" "Homepage: https://sondel.example.org" \
  "Depends: .*libqt6widgets6" "Recommends: xdg-utils, qt6-translations-l10n"; do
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

for entry in usr/share/applications etc/xdg/autostart; do
  grep -qx TryExec=sondel "$root/$entry/org.example.Sondel.desktop" ||
    fail "$entry/org.example.Sondel.desktop has no TryExec=sondel: a desktop would run it with the bar gone"
done

note "the unpacked bar: --version without a display"
printed=$(env -u DISPLAY "$root/usr/bin/sondel" --version) || fail "sondel --version failed"
[[ $printed == "Sondel $upstream_version" ]] || fail "sondel --version printed \"$printed\""

note "installed with apt"
# The test owns the package on this machine: it installs it and purges it again, and never replaces one it did
# not install.
installed_status() { dpkg-query -W -f='${db:Status-Status}' sondel 2>/dev/null || true; }
[[ $(installed_status) =~ ^(|not-installed)$ ]] ||
  fail "sondel is already on this machine ($(installed_status)); the test installs its own: apt-get purge sondel first"
apt() { DEBIAN_FRONTEND=noninteractive apt-get -o DPkg::Lock::Timeout=600 -y -q "$@" >>"$E2E_TMP/apt.log" 2>&1; }
purge_package() { [[ $(installed_status) =~ ^(|not-installed)$ ]] || apt purge sondel || true; }
E2E_CLEANUPS+=(purge_package)
apt install "$deb" || fail "apt-get install $deb failed: $(tail -n 20 "$E2E_TMP/apt.log")"
[[ $(installed_status) == installed ]] || fail "sondel is $(installed_status) after apt-get install"

# The desktop's autostart runner as a session runs it, reading only this test's folders: the package's entry in
# /etc/xdg/autostart reaches it through a link, and the other entries of this machine don't. PATH holds only the
# system's folders, where the package puts the bar.
autostart=/etc/xdg/autostart/org.example.Sondel.desktop
export XDG_CONFIG_DIRS=$E2E_TMP/xdg
mkdir -p "$XDG_CONFIG_DIRS/autostart"
ln -s "$autostart" "$XDG_CONFIG_DIRS/autostart/"
run_autostart() { env PATH=/usr/bin:/bin dex -a -e X-Generic >"$E2E_TMP/autostart.log" 2>&1; }

note "the autostart runner starts the installed bar, which shows the address and goes with Esci"
e2e_start_desktop
address=$(expected_address /usr/bin/winipcfg)
run_autostart || fail "dex -a failed: $(<"$E2E_TMP/autostart.log")"
bar_window() { xdotool search --onlyvisible --classname sondel | head -n 1 | grep .; }
wait_for_window bar 10 bar_window || fail "the autostart runner started no bar: $(<"$E2E_TMP/autostart.log")"
bar_pid=$(window_pid "$bar")
[[ $(readlink "/proc/$bar_pid/exe") == /usr/bin/sondel ]] || fail "the bar that started is not /usr/bin/sondel"
E2E_PIDS+=("$bar_pid")
check_report_folder
check_bar_shows_address "$bar_pid" "$bar" "$address"
click_control "$bar" "${ESCI_BUTTON[@]}"
wait_until 10 not_alive "$bar_pid" || fail "the bar still runs after Esci"
no_report_folder || fail "the report folder is left after Esci: $(report_folders)"

note "removed with apt: the autostart entry stays, and starts nothing and says nothing"
apt remove sondel || fail "apt-get remove sondel failed: $(tail -n 20 "$E2E_TMP/apt.log")"
[[ $(installed_status) == config-files && -f $autostart ]] ||
  fail "after apt-get remove the package is $(installed_status), its autostart entry $(ls "$autostart" 2>&1)"
# dex 0.10 (Debian 13) ends in an error on an entry whose TryExec is not found, where dex 0.9 skips it; either
# way it runs nothing, and its own two lines about that error are no word of the entry's.
if ! run_autostart; then
  dex_fault="access: path should be string, bytes or os.PathLike, not NoneType"
  grep -qxF "$dex_fault" "$E2E_TMP/autostart.log" || fail "dex -a failed after apt-get remove: $(<"$E2E_TMP/autostart.log")"
  grep -vxF -e "$dex_fault" -e "Execution failed: $XDG_CONFIG_DIRS/autostart/${autostart##*/}" \
    "$E2E_TMP/autostart.log" >"$E2E_TMP/autostart.rest" || true
  mv "$E2E_TMP/autostart.rest" "$E2E_TMP/autostart.log"
fi
[[ ! -s $E2E_TMP/autostart.log ]] || fail "after apt-get remove the autostart runner said: $(<"$E2E_TMP/autostart.log")"
! bar_window >/dev/null || fail "after apt-get remove a bar started"

note "purged with apt: nothing of the package is left"
apt purge sondel || fail "apt-get purge sondel failed: $(tail -n 20 "$E2E_TMP/apt.log")"
[[ ! -e $autostart ]] || fail "$autostart is left after apt-get purge"
note "passed"
