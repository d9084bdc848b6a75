#!/usr/bin/env bash
# scripts/check-docs on a made-up document: a backticked path that exists
# passes, one that does not fails naming the document, the line and the path;
# package names and placeholders are not taken for repository paths.
set -uo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
dir="$(mktemp -d)"
trap 'rm -rf "$dir"' EXIT

cat > "$dir/good.md" <<'DOC'
Run `scripts/test`; the layers are in `source/layers.cmake:3`, the tests
under `tests/support/` and `tests/docs/*.sh`; the game reads `levels/demo.map`
and `materials/props.qmat` from its package, builds into `build/asan/`, and
each `source/<layer>/CMakeLists.txt` names a layer; `checkDocs.sh` is here.
```
`source/not/in/a/fence.cpp`
```
DOC
cp "$dir/good.md" "$dir/bad.md"
printf 'A wrong one: `source/game/noSuchFile.cpp`, a bare one `noSuchFile.h`,\nand one over a line end: `tests/no\nsuch/`.\n' >> "$dir/bad.md"

fail=0
if ! out="$("$root/scripts/check-docs" "$dir/good.md" 2>&1)"; then
  echo "existing paths were refused:"; echo "$out"; fail=1
fi
if out="$("$root/scripts/check-docs" "$dir/bad.md" 2>&1)"; then
  echo "missing paths passed"; fail=1
fi
for want in "bad.md:8: \`source/game/noSuchFile.cpp\`" "bad.md:8: \`noSuchFile.h\`"; do
  grep -qF -- "$want" <<< "$out" || { echo "no line \"$want\" in:"; echo "$out"; fail=1; }
done
# A span over a line end is one token with a blank: not a path.
[ "$(grep -c . <<< "$out")" -eq 2 ] || { echo "expected two lines:"; echo "$out"; fail=1; }
exit "$fail"
