#!/usr/bin/env bash
# LoadTasks of 1,000 tasks as a ratio to one plain read of the same file:
# the first load of a program, and a load after another program changed
# every task.
# The three measurements are interleaved over many rounds, so a busy
# machine slows them alike; each figure is the median of its rounds.
#   bench/loadtasks_ratios.sh [loadtasks_bench binary] [rounds]
# Give a second binary as OTHER=/path/to/loadtasks_bench to compare an
# older build in the same run.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
bench="${1:-$here/build/bench/loadtasks_bench}"
rounds="${2:-15}"
run() {
  "$1" --benchmark_repetitions="$rounds" --benchmark_enable_random_interleaving=true \
       --benchmark_min_time=0.2 --benchmark_format=json 2>/dev/null
}
report() {
  python3 -c '
import json, statistics, sys
runs = json.load(sys.stdin)["benchmarks"]
def median(name):
    times = [r["real_time"] for r in runs if r["run_name"] == name and r["run_type"] == "iteration"]
    return statistics.median(times) if times else float("nan")
peer = median("BM_PlainReadOfTheFile")
for name, label in (("BM_FirstLoad", "first load"),
                    ("BM_LoadTasksAfterEveryTaskChanged", "after every task changed")):
    print(f"{sys.argv[1]}: LoadTasks {label}: {median(name) / peer:.1f}x one plain read")
' "$1"
}
if [ -n "${OTHER:-}" ]; then
  work="$(mktemp -d)"
  trap 'rm -rf "$work"' EXIT
  # The two builds take turns as well, three times each.
  for i in 1 2 3; do
    run "$OTHER" > "$work/other.$i.json"
    run "$bench" > "$work/this.$i.json"
  done
  python3 -c '
import json, sys
work = sys.argv[1]
for who in ("other", "this"):
    merged = {"benchmarks": []}
    for i in (1, 2, 3):
        merged["benchmarks"] += json.load(open(f"{work}/{who}.{i}.json"))["benchmarks"]
    json.dump(merged, open(f"{work}/{who}.json", "w"))
' "$work"
  report "$OTHER" < "$work/other.json"
  report "$bench" < "$work/this.json"
else
  run "$bench" | report "$bench"
fi
