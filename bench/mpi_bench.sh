#!/usr/bin/env bash
# Speedup of one seeded sweep with surrogate tests from one MPI rank to two,
# one thread each:
# quorvane-mpi under `mpirun -n 1` and `mpirun -n 2` (and quorvane itself for
# reference), alternating, RUNS times each (default 3). Checks that every
# output is byte-identical across the three commands and prints:
#   - wall time: every time, the medians and the speedup (ratio of medians);
#   - busy time: the CPU time (user + system) of each rank, and the speedup
#     it implies, the 1-rank CPU time over the largest rank's CPU time of the
#     2-rank run. On a machine that other work shares, the wall times mostly
#     measure the share of the cores each run got; the busy times measure the
#     spread of the work over the ranks and what it costs.
#
# The sweep: six chained variables (make_bench_data chain), L symbols each
# (default 2,000), every ordered pair, delays 1 to DELAYS (default 2), each
# pair tested against SURROGATES surrogates (default 4) in MODE (default
# full): 30 pairs x DELAYS x (SURROGATES + 1) runs of different cost,
# writing every output (gamma file, log, models, table, network). Run it on
# an otherwise idle machine with at least two cores; the script prints the
# load average before and after, so a figure taken under load shows it.
#
# Usage: bench/mpi_bench.sh    (BUILD_DIR, RUNS, L, DELAYS, SURROGATES, MODE
#                               may be set; MPIRUN_FLAGS replaces the mpirun
#                               options)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build-bench}
runs=${RUNS:-3}
length=${L:-2000}
delays=${DELAYS:-2}
surrogates=${SURROGATES:-4}
mode=${MODE:-full}
# Unbound ranks: a rank bound to a core that other work keeps busy would get
# less of the machine than the unbound quorvane it is compared with.
mpirun_flags=${MPIRUN_FLAGS:---oversubscribe --allow-run-as-root -q --bind-to none}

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
  --threads 1 -y true -Y gamma.txt -l r.log -m --surrogates "$surrogates"
  --surrogate-mode "$mode" --table t.csv --network n.json)
# Each process's CPU time into $work/cpu.<command>.<run>.<rank>.
timed='exec /usr/bin/time -f "%U %S" -o "$CPU_FILE.${OMPI_COMM_WORLD_RANK:-0}" "$0" "$@"'
declare -A times busy
load_before=$(cut -d' ' -f1-3 /proc/loadavg)
for ((i = 0; i < runs; i++)); do
  for how in plain one two; do
    dir="$work/$how"
    rm -rf "$dir" && mkdir -p "$dir"
    case $how in
      plain) command=(sh -c "$timed" "$build/quorvane") ;;
      one) command=(mpirun $mpirun_flags -x CPU_FILE -n 1 sh -c "$timed" "$build/quorvane-mpi") ;;
      two) command=(mpirun $mpirun_flags -x CPU_FILE -n 2 sh -c "$timed" "$build/quorvane-mpi") ;;
    esac
    start=$(now)
    (cd "$dir" && CPU_FILE="$work/cpu.$how.$i" "${command[@]}" "${args[@]}" \
      >stdout.txt 2>stderr.txt) || { cat "$dir/stderr.txt"; exit 1; }
    end=$(now)
    times[$how]+="$(calc "$end - $start") "
    # The busiest rank's CPU time.
    busy[$how]+="$(cat "$work/cpu.$how.$i".* | awk '{t = $1 + $2; if (t > m) m = t} END {print m}') "
  done
  for how in one two; do
    diff -r "$work/plain" "$work/$how" >/dev/null ||
      { echo "outputs of $how differ from quorvane's"; exit 1; }
  done
done

med() { printf '%s\n' $1 | median; }
echo "sweep: 30 pairs x $delays delays = $((30 * delays)) runs + $((30 * delays * surrogates)) surrogate runs ($mode), L = $length, one thread per rank, $runs runs each"
echo "load average (1, 5, 15 min) before: $load_before; after: $(cut -d' ' -f1-3 /proc/loadavg); $(nproc) cores"
echo "wall time (s), median (all runs); busiest rank's CPU time (s), median (all runs):"
for how in plain one two; do
  case $how in plain) label="quorvane   " ;; one) label="mpirun -n 1" ;; two) label="mpirun -n 2" ;; esac
  printf '%s  wall %7.2f (%s)  busy %7.2f (%s)\n' "$label" \
    "$(med "${times[$how]}")" "${times[$how]% }" "$(med "${busy[$how]}")" "${busy[$how]% }"
done
printf 'speedup 1 -> 2 ranks: wall %.2f, busy %.2f; outputs byte-identical\n' \
  "$(calc "$(med "${times[one]}") / $(med "${times[two]}")")" \
  "$(calc "$(med "${busy[one]}") / $(med "${busy[two]}")")"
