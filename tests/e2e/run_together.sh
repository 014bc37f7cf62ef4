#!/usr/bin/env bash
# Runs the test program given once for each filter, all at the same time
# (tests that mostly wait), then prints each run's output in turn; fails
# when any run failed.
#   run_together.sh PROGRAM FILTER...
set -uo pipefail
program=$1
shift
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
pids=()
for filter in "$@"; do
    "$program" --gtest_filter="$filter" > "$dir/$filter.log" 2>&1 &
    pids+=($!)
done
status=0
for i in "${!pids[@]}"; do
    wait "${pids[$i]}" || status=1
done
for filter in "$@"; do
    echo "=== $filter"
    cat "$dir/$filter.log"
done
exit $status
