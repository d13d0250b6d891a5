#!/usr/bin/env bash
# Speedup of one seeded sweep from one MPI rank to two, one thread each:
# quorvane-mpi under `mpirun -n 1` and `mpirun -n 2` (and quorvane itself for
# reference), alternating, RUNS times each (default 3); prints every time,
# the medians and the ratio of the medians, and checks that every output is
# byte-identical across the three commands.
#
# The sweep: six chained variables (make_bench_data chain), L symbols each
# (default 20,000), every ordered pair, delays 1 to DELAYS (default 2): 30
# pairs x DELAYS runs of different cost. Run it on an otherwise idle machine
# with at least two cores.
#
# Usage: bench/mpi_bench.sh    (BUILD_DIR, RUNS, L, DELAYS may be set;
#                               MPIRUN_FLAGS replaces the mpirun options)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build-bench}
runs=${RUNS:-3}
length=${L:-20000}
delays=${DELAYS:-2}
mpirun_flags=${MPIRUN_FLAGS:---oversubscribe --allow-run-as-root -q}

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DQUORVANE_TESTS=OFF \
  >/dev/null
cmake --build "$build" -j2 --target quorvane quorvane-mpi make_bench_data \
  >/dev/null
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$build/make_bench_data" chain 6 "$length" "$work/six.txt"

median() { sort -g | awk '{v[NR] = $1} END {
  if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
now() { date +%s.%N; }
calc() { awk "BEGIN {printf \"%.6f\", $1}"; }

args=(-f "$work/six.txt" -T symbolic -B 1 -E "$delays" -q --seed 1
  --threads 1 -y true -Y gamma.txt -l r.log -m)
declare -A times
for ((i = 0; i < runs; i++)); do
  for how in plain one two; do
    dir="$work/$how"
    rm -rf "$dir" && mkdir -p "$dir"
    case $how in
      plain) command=("$build/quorvane") ;;
      one) command=(mpirun $mpirun_flags -n 1 "$build/quorvane-mpi") ;;
      two) command=(mpirun $mpirun_flags -n 2 "$build/quorvane-mpi") ;;
    esac
    start=$(now)
    (cd "$dir" && "${command[@]}" "${args[@]}" >stdout.txt)
    end=$(now)
    times[$how]+="$(calc "$end - $start") "
  done
  for how in one two; do
    diff -r "$work/plain" "$work/$how" >/dev/null ||
      { echo "outputs of $how differ from quorvane's"; exit 1; }
  done
done

m_plain=$(printf '%s\n' ${times[plain]} | median)
m_one=$(printf '%s\n' ${times[one]} | median)
m_two=$(printf '%s\n' ${times[two]} | median)
runs_per_sweep=$((30 * delays))
echo "sweep: 30 pairs x $delays delays = $runs_per_sweep runs, L = $length, one thread per rank, $runs runs each"
printf 'quorvane          %6.2fs  (%s)\n' "$m_plain" "${times[plain]% }"
printf 'mpirun -n 1       %6.2fs  (%s)\n' "$m_one" "${times[one]% }"
printf 'mpirun -n 2       %6.2fs  (%s)\n' "$m_two" "${times[two]% }"
printf 'speedup 1 -> 2 ranks: %.2f; outputs byte-identical\n' \
  "$(calc "$m_one / $m_two")"
