#!/usr/bin/env bash
# Builds the linux-fuzz preset and runs every fuzz target (each
# fuzz/<target>_fuzzer.cpp) for SECONDS (20 by default), FUZZ_JOBS targets at
# a time (one a core by default; FUZZ_BUILD_JOBS for the build, one a core
# by default too).
#
#   scripts/fuzz.sh [SECONDS [TARGET...]]     e.g. scripts/fuzz.sh 600 netlink_report
#
# What the runs learn accumulates: each target starts from its seeds in the
# tree (fuzz/corpus/<target>/, never changed by a run) and its corpus kept in
# ${XDG_CACHE_HOME:-~/.cache}/varnholt/fuzz/<target>/, and after the run what
# it found is merged back into that folder (libFuzzer's -merge=1, so the
# folder holds only inputs that add coverage and does not grow without
# bound). The next run, however short, goes on from there; a longer
# campaign is the same command with more seconds:
#
#   bash scripts/fuzz.sh 300                  # every target, 5 minutes each
#
# Runs at the same time share the cache safely: a lock per target (flock)
# guards taking the corpus and merging back into it.
#
# For each target it prints libFuzzer's first (INITED) and last (DONE)
# status lines, whose corp: (inputs/size), cov: (code edges) and ft:
# (features) show where the run started and where it ended, and the size of
# the kept corpus. A crash, leak, time-out or failed check fails the run
# (exit 1); libFuzzer saves its input beside the target's log, in
# build/linux-fuzz/fuzz/logs/ (<target>.log, <target>-crash-*), and the
# script prints where.
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-20}
shift || true
if ! [[ $seconds =~ ^[1-9][0-9]*$ ]]; then
  echo "usage: $0 [SECONDS [TARGET...]] (SECONDS: a whole number above 0, not '$seconds')" >&2
  exit 2
fi
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  for source in fuzz/*_fuzzer.cpp; do
    name=${source#fuzz/}
    targets+=("${name%_fuzzer.cpp}")
  done
fi

cmake --preset linux-fuzz >/dev/null
# Under a make job server (scripts/test.sh) the build takes its jobs from it.
build_jobs=(-j "${FUZZ_BUILD_JOBS:-$(nproc)}")
[[ ${MAKEFLAGS:-} != *jobserver* ]] || build_jobs=()
cmake --build --preset linux-fuzz "${build_jobs[@]}"

build=build/linux-fuzz/fuzz
cache=${XDG_CACHE_HOME:-$HOME/.cache}/varnholt/fuzz
mkdir -p "$cache" "$build/logs" "$build/runs"
for target in "${targets[@]}"; do
  if [ ! -x "$build/${target}_fuzzer" ]; then
    echo "$0: no fuzz target '$target': $build/${target}_fuzzer was not built" \
         "(each fuzz/<target>_fuzzer.cpp needs its varnholt_add_fuzzer line in fuzz/CMakeLists.txt)" >&2
    exit 1
  fi
done

# Runs `command...` holding the lock of the kept corpus of `target`.
with_lock() {
  local target=$1
  shift
  ( flock 9 && "$@" ) 9>"$cache/$target.lock"
}

# The seed folder of a target, where it has one.
seeds() {
  [ ! -d "fuzz/corpus/$1" ] || echo "fuzz/corpus/$1"
}

# How many files a folder holds (0 when there is none).
files_in() {
  if [ -d "$1" ]; then find "$1" -type f | wc -l; else echo 0; fi
}

# Makes sure the kept corpus of a target is there: a merge that was cut off
# while it put its result in place left the old one in <target>.old.
restore_kept() {
  local kept=$cache/$1
  if [ ! -d "$kept" ] && [ -d "$kept.old" ]; then mv "$kept.old" "$kept"; fi
  mkdir -p "$kept"
}

# Copies the kept corpus of a target into `into`.
take_corpus() {
  restore_kept "$1"
  cp -R "$cache/$1/." "$2/"
}

# Merges the kept corpus, what this run found and the seeds into a new
# minimal corpus and puts it in place of the kept one.
merge_corpus() {
  local target=$1 found=$2 log=$3 kept=$cache/$1 merged=$cache/$1.merging
  restore_kept "$target"
  rm -rf "$merged" "$kept.old"
  mkdir -p "$merged"
  # libFuzzer runs the merge's inner step through a command line that it
  # does not quote, so it is given paths without blanks: links in a scratch
  # folder to the fuzzer and the folders.
  local links status=0 folder
  links=$(mktemp -d /tmp/varnholt-merge.XXXXXX)
  ln -s "$(realpath "$build/${target}_fuzzer")" "$links/fuzzer"
  for folder in merged kept found; do ln -s "$(realpath "${!folder}")" "$links/$folder"; done
  [ -z "$(seeds "$target")" ] || ln -s "$(realpath "$(seeds "$target")")" "$links/seeds"
  "$links/fuzzer" -merge=1 -timeout=10 -rss_limit_mb=2048 "$links/merged" "$links/kept" "$links/found" \
    $([ ! -e "$links/seeds" ] || echo "$links/seeds") >>"$log" 2>&1 || status=1
  rm -rf "$links"
  if [ $status -ne 0 ]; then
    rm -rf "$merged"
    return 1
  fi
  mv "$kept" "$kept.old"
  mv "$merged" "$kept"
  rm -rf "$kept.old"
}

# libFuzzer's status line `kind` (INITED, DONE) in a log, from its run count on.
status_line() {
  grep -m1 -E "^#[0-9]+[[:space:]]+$2 " "$1" | sed -E 's/[[:space:]]+/ /g' || echo "(no $2 line)"
}

# The folder of this run of a target: the corpus it started from, what it
# found, its log and its summary until the end.
run_folder() {
  echo "$build/runs/$1.$$"
}

# Runs one target; its summary goes to <run folder>/summary, its log to
# $build/logs/<target>.log, and its exit status is 1 when the target found a
# fault or its corpus could not be kept.
fuzz_one() {
  local target=$1 run
  run=$(run_folder "$1")
  local log=$run/log summary=$run/summary options status=0
  rm -rf "$run"
  mkdir -p "$run/found" "$run/start"
  if ! with_lock "$target" take_corpus "$target" "$run/start"; then
    echo "$target: cannot take its kept corpus from $cache/$target" >"$summary"
    return 1
  fi
  options=(-max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 -artifact_prefix="$build/logs/$target-")
  [ -f "fuzz/dict/$target.dict" ] && options+=(-dict="fuzz/dict/$target.dict")
  {
    echo "=== fuzz $target (${seconds} s; from $(files_in "fuzz/corpus/$target") seeds" \
         "and $(files_in "$run/start") kept inputs)"
    # New inputs go to the first folder only.
    "$build/${target}_fuzzer" "${options[@]}" "$run/found" "$run/start" $(seeds "$target") >"$log" 2>&1 ||
      status=1
    echo "start: $(status_line "$log" INITED)"
    echo "end:   $(status_line "$log" DONE)"
    if [ $status != 0 ]; then
      echo "$target: FOUND A FAULT (log $build/logs/$target.log):"
      sed -n '/^==[0-9]*==ERROR\|^==[0-9]*== ERROR\|runtime error\|^fuzz check failed\|^ALARM/,/^SUMMARY/p' "$log" | head -60
      grep -m1 'Test unit written to' "$log" | sed 's/.*Test unit written to /input: /' || tail -20 "$log"
    fi
    # What was found before a fault is kept too.
    if with_lock "$target" merge_corpus "$target" "$run/found" "$log"; then
      echo "kept:  $(files_in "$cache/$target") inputs, $(find "$cache/$target" -type f -printf '%s\n' |
        awk '{ s += $1 } END { print s + 0 }') bytes, in $cache/$target"
    else
      echo "$target: merging the corpus into $cache/$target FAILED, that folder is left as it was" \
           "(log $build/logs/$target.log)"
      status=1
    fi
  } >"$summary"
  mv "$log" "$build/logs/$target.log"
  return $status
}

# FUZZ_JOBS targets at a time (default: one per core), summaries in order.
jobs=${FUZZ_JOBS:-$(nproc)}
pids=()
for target in "${targets[@]}"; do
  while [ "$(jobs -pr | wc -l)" -ge "$jobs" ]; do wait -n || true; done
  fuzz_one "$target" &
  pids+=($!)
done
status=0
for i in "${!targets[@]}"; do
  wait "${pids[$i]}" || status=1
  run=$(run_folder "${targets[$i]}")
  cat "$run/summary"
  rm -rf "$run"
done
exit $status
