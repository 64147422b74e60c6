#!/usr/bin/env bash
# The Linux install tree as the desktop sees it: every file in its place, and the desktop entries, the AppStream
# metadata and the manual pages clean under their validators (no error, no warning, no hint).
# Usage: installed_tree_check.sh PREFIX [SYSCONFDIR]   (SYSCONFDIR: PREFIX/etc unless given)
set -euo pipefail

prefix=${1:?install prefix}
sysconfdir=${2:-$prefix/etc}
failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}

id=org.example.Sondel
files=(
  "$prefix/bin/sondel" "$prefix/bin/winipcfg"
  "$prefix/share/applications/$id.desktop" "$sysconfdir/xdg/autostart/$id.desktop"
  "$prefix/share/metainfo/$id.metainfo.xml" "$prefix/share/icons/hicolor/scalable/apps/$id.svg"
  "$prefix/share/man/man1/sondel.1.gz" "$prefix/share/man/man1/winipcfg.1.gz"
)
for size in 16 22 24 32 48 64 128 256; do files+=("$prefix/share/icons/hicolor/${size}x${size}/apps/$id.png"); done
for file in "${files[@]}"; do [[ -f $file ]] || fail "missing: $file"; done
for size in 16 22 24 32 48 64 128 256; do
  png=$prefix/share/icons/hicolor/${size}x${size}/apps/$id.png
  [[ ! -f $png || $(identify -format '%wx%h' "$png") == "${size}x${size}" ]] || fail "$png is not ${size}x${size}"
done

# Prints what a validator said and fails when it said anything at all.
quiet() {
  local said
  said=$("$@" 2>&1) || fail "$* ended with an error status"
  [[ -z $said ]] || fail "$*: $said"
}

for entry in "$prefix/share/applications/$id.desktop" "$sysconfdir/xdg/autostart/$id.desktop"; do
  [[ -f $entry ]] && quiet desktop-file-validate "$entry"
done

metainfo=$prefix/share/metainfo/$id.metainfo.xml
if [[ -f $metainfo ]]; then
  said=$(appstreamcli validate --no-net "$metainfo" 2>&1) || fail "appstreamcli validate: $said"
  ! grep -E '^[EW]:' <<<"$said" || fail "appstreamcli validate warns: $said"
  # The metainfo names the release of the programs beside it.
  version=$(env -u DISPLAY "$prefix/bin/sondel" --version) && version=${version#Sondel }
  grep -q "<release version=\"$version\"" "$metainfo" || fail "no $version release in $metainfo"
fi

for page in "$prefix"/share/man/man1/{sondel,winipcfg}.1.gz; do
  [[ -f $page ]] || continue
  said=$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l "$page" 2>&1 >/dev/null) || fail "man -l $page failed"
  [[ -z $said ]] || fail "man --warnings -l $page: $said"
  said=$(zcat "$page" | groff -ww -z -man 2>&1) || fail "groff on $page failed"
  [[ -z $said ]] || fail "groff -ww -z -man $page: $said"
done

((failures == 0)) || exit 1
echo "the install tree under $prefix is complete and clean"
