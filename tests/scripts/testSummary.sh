#!/usr/bin/env bash
# scripts/test-summary after a real ctest run of made-up test programs that
# write their results as tests/support/testMain.cpp does: one passes, one
# fails after all its cases passed (as a leak report does, exit 23), one is
# killed at its time limit in the middle of its second of three cases. The
# summary counts both programs that ended badly and the case never started,
# names the skipped cases,
# and its last line agrees with ctest's verdict, in that run and in a run of
# the passing program alone.
set -uo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
dir="$(mktemp -d)"
trap 'rm -rf "$dir"' EXIT

# A program with its results lines: $1 its entry, $2 the cases it means to
# run, then the lines of its cases, then what it does at the end.
cat > "$dir/program.sh" <<'PROGRAM'
#!/usr/bin/env bash
entry="$1"; planned="$2"; shift 2
file="$QEL_TEST_RESULTS_DIR/test_$entry.$$.txt"
printf 'program\t%s\t%s\n' "$entry" "$planned" > "$file"
for line in "$@"; do
  case "$line" in
    exit:*) printf 'ended\t%s\n' "$entry" >> "$file"; exit "${line#exit:}" ;;
    hang) sleep 60 ;;
    *) printf '%b\n' "$line" >> "$file" ;;
  esac
done
PROGRAM
chmod +x "$dir/program.sh"

mkdir -p "$dir/project"
cat > "$dir/project/CMakeLists.txt" <<CMAKE
cmake_minimum_required(VERSION 3.16)
project(summaryFixture NONE)
enable_testing()
add_test(NAME good COMMAND "$dir/program.sh" good 3
  "started\tA.a" "passed\tA.a" "started\tA.b" "skipped\tmissing: xdotool\tA.b"
  "started\tA.c" "skipped\tthe kernel refuses user namespaces (no network namespace)\tA.c" exit:0)
add_test(NAME leaky COMMAND "$dir/program.sh" leaky 2
  "started\tB.a" "passed\tB.a" "started\tB.b" "passed\tB.b" exit:23)
add_test(NAME slow COMMAND "$dir/program.sh" slow 3
  "started\tC.a" "passed\tC.a" "started\tC.b" hang)
set_tests_properties(slow PROPERTIES TIMEOUT 3)
CMAKE
cmake -S "$dir/project" -B "$dir/build" > /dev/null || { echo "the fixture project did not configure"; exit 1; }

fail=0
# Runs ctest with the given arguments as scripts/test does; prints the summary.
summarise() {
  rm -rf "$dir/results" "$dir/build/Testing/Temporary/LastTestsFailed.log"
  mkdir -p "$dir/results"
  local status=0
  (cd "$dir/build" && QEL_TEST_RESULTS_DIR="$dir/results" ctest "$@" > /dev/null 2>&1) || status=$?
  echo "ctest status $status"
  "$root/scripts/test-summary" "$dir/results" "$dir/build/Testing/Temporary/LastTestsFailed.log" "$status"
}
expect() {
  local out="$1"; shift
  for want in "$@"; do
    grep -qxF -- "$want" <<< "$out" || { echo "no line \"$want\" in:"; echo "$out"; fail=1; }
  done
}

out="$(summarise -j 3)"
expect "$out" "cases that did not finish (their program ended during them): 1" \
  "cases that never ran (their program ended before them): 1" \
  "skipped 1: missing: xdotool" "skipped 1: the kernel refuses user namespaces (no network namespace)" \
  "cases not tried: A.b, A.c" "cases ran: 7" "cases: 4 passed, 1 failed, 2 skipped"
grep -qxE "test programs that ended badly: 2 \((leaky, slow|slow, leaky)\)" <<< "$out" ||
  { echo "not both programs ended badly:"; echo "$out"; fail=1; }
[ "$(tail -n 1 <<< "$out")" = "result: failed (1 failed, 1 never ran, 2 test programs ended badly)" ] ||
  { echo "the last line is no failure:"; echo "$out"; fail=1; }
grep -qx "ctest status 0" <<< "$out" && { echo "ctest passed the fixture run"; fail=1; }

# The passing program alone: ctest passes, and so does the summary.
out="$(summarise -R good)"
expect "$out" "ctest status 0" "cases not tried: A.b, A.c" "cases ran: 3" "cases: 1 passed, 0 failed, 2 skipped"
[ "$(tail -n 1 <<< "$out")" = "result: passed" ] || { echo "the last line is no pass:"; echo "$out"; fail=1; }
exit "$fail"
