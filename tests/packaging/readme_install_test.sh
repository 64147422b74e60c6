#!/usr/bin/env bash
# The README's Install section as a new user follows it: on a fresh clone of this repository (its committed tree)
# the commands of its code blocks that install what the build takes and make the packages (`bash scripts/…`,
# `cmake …`, `cpack …`) work as written; afterwards every package file that the section names is where it says,
# the build made no other, and every package file named anywhere in the README is one that the build made.
# Usage: readme_install_test.sh
# shellcheck source-path=SCRIPTDIR source=../e2e/lib.sh
source "$(dirname "$0")/../e2e/lib.sh"

clone=$E2E_TMP/clone
git clone --quiet "$(git -C "$(dirname "$0")" rev-parse --show-toplevel)" "$clone"
cd "$clone"
readme=README.md
section=$(awk '/^## / { inside = $0 == "## Install" } inside' "$readme")
# The lines of the section's code blocks, without their comments.
mapfile -t commands < <(awk '/^```/ { code = !code; next } code' <<<"$section" | sed 's/[[:space:]]*#.*$//' |
  grep -E '^(bash scripts/|cmake |cpack )')
package_names='sondel[-_][A-Za-z0-9.+_-]*\.(deb|zip|exe)'
mapfile -t paths < <(grep -oE "build/([A-Za-z0-9._-]+/)*$package_names" <<<"$section" | sort -u)
((${#commands[@]} > 0)) || fail "the README's Install section has no command that makes a package"
((${#paths[@]} > 0)) || fail "the README's Install section says of no package file where it lands"

for command in "${commands[@]}"; do
  note "on a fresh clone: $command"
  read -r -a words <<<"$command"
  "${words[@]}" >>"$E2E_TMP/commands.log" 2>&1 ||
    fail "\"$command\" failed on a fresh clone: $(tail -n 30 "$E2E_TMP/commands.log")"
done

note "the package files: where the README says, and the ones the build made"
for path in "${paths[@]}"; do
  [[ -f $path ]] || fail "the README says that $path is made, but the commands did not make it"
done
mapfile -t made < <(cat build/*/package-*.txt | sed "s|^$clone/||" | sort -u)
[[ ${made[*]} == "${paths[*]}" ]] || fail "the build made ${made[*]}; the README's Install section names ${paths[*]}"
made_names=" ${made[*]##*/} "
mapfile -t names < <(grep -oE "$package_names" "$readme" | sort -u)
for name in "${names[@]}"; do
  # Another Debian release's package (its version says +debN) is made on that release, not by this build.
  [[ $name =~ \+deb[0-9]+_ && $made_names != *"${BASH_REMATCH[0]}"* ]] && continue
  [[ $made_names == *" $name "* ]] || fail "the README names $name, which the build does not make (it made${made_names% })"
done
note "passed"
