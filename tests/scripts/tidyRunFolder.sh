#!/usr/bin/env bash
# scripts/tidy-run-folder on made-up run folders: the change log an earlier
# scripts/play copied in goes, a changelog.txt of anyone else's stays (even
# one that differs from that copy by one byte), and so do the player's files.
set -uo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
dir="$(mktemp -d)"
trap 'rm -rf "$dir"' EXIT

# The file base/changelog.txt held when scripts/play copied it.
stale='Version 0.1
* The title screen, with its background, emblem and "Press Enter" prompt.
* The main menu: a new game at a chosen difficulty, the language, this page and quitting.
* The in-game menu: resuming, leaving for the title and quitting.
'

fail=0
check() {  # name, changelog content (printf format), expect "gone" or "kept"
  local run="$dir/$1"
  mkdir -p "$run"
  touch "$run/.packaged"
  printf '%s' "$2" > "$run/changelog.txt"
  echo "bind x jump" > "$run/autoexec.cfg"
  "$root/scripts/tidy-run-folder" "$run" || { echo "$1: the script failed"; fail=1; }
  if [ "$3" = gone ] && [ -e "$run/changelog.txt" ]; then echo "$1: changelog.txt stayed"; fail=1; fi
  if [ "$3" = kept ] && [ "$(cat "$run/changelog.txt"; echo .)" != "$(printf '%s' "$2"; echo .)" ]; then
    echo "$1: changelog.txt was not kept as it was"; fail=1
  fi
  [ -e "$run/autoexec.cfg" ] || { echo "$1: the player's autoexec.cfg went"; fail=1; }
}
check "stale copy" "$stale" gone
check "a modder's page" $'Version 2.0 of my mod\n* new weapons\n' kept
check "the old page edited by one byte" "${stale/0.1/0.2}" kept
check "the old page with a line added" "$stale* mine"$'\n' kept

exit $fail
