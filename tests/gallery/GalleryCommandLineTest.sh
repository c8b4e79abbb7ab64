#!/usr/bin/env bash
# The gallery's command line: --help and --list write nothing and end with 0, an unknown option or
# window name ends with 2 and writes nothing, and a window drawn after others looks as it does alone.
set -u
gallery=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAILED: $*"; exit 1; }

"$gallery" --help "$work/help" >"$work/help.txt" 2>&1 || fail "--help ended with $?"
grep -q "usage: astrovane-gallery" "$work/help.txt" || fail "--help printed no usage"
[ ! -e "$work/help" ] || fail "--help wrote a folder"

"$gallery" --list >"$work/list.txt" 2>&1 || fail "--list ended with $?"
grep -qx "MasterForm" "$work/list.txt" || fail "--list does not name MasterForm"
grep -qx "CommunicationStatistics.empty" "$work/list.txt" || fail "--list does not name CommunicationStatistics.empty"

for args in "--bogus $work/bogus" "$work/bogus NoSuchWindow" "--dpi=abc $work/bogus"; do
  # shellcheck disable=SC2086
  "$gallery" $args >/dev/null 2>&1
  code=$?
  [ "$code" -eq 2 ] || fail "\"$args\" ended with $code, not 2"
  [ ! -e "$work/bogus" ] || fail "\"$args\" wrote a folder"
done

# The focuser panel leaves a connected focuser behind unless the gallery puts the state back.
"$gallery" "$work/after" FocuserRotatorPanel CommunicationStatistics.empty MasterForm >/dev/null 2>&1 ||
  fail "drawing three windows failed"
for name in CommunicationStatistics.empty MasterForm; do
  "$gallery" "$work/alone" "$name" >/dev/null 2>&1 || fail "drawing $name alone failed"
  for language in en zh; do
    cmp -s "$work/after/$name.$language.png" "$work/alone/$name.$language.png" ||
      fail "$name.$language drawn after the focuser panel differs from $name drawn alone"
  done
done
