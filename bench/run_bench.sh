#!/usr/bin/env bash
# Builds the Release configuration and prints the performance figures of one
# inference (default parameters, benchmark data of bench_data.h) and of a
# sweep:
#   1. floor ratio: inference time over the time of only the random draws
#      the literal algorithm makes for it (inference_bench --floor), with the
#      candidates scored: the binary pair at L = 20,000 and 100,000, and a
#      4-symbol target at L = 20,000;
#   2. scaling: least-squares slope of log(median time) over log(L) for
#      L = 10,000, 100,000 and 1,000,000;
#   3. threads: speedup from 1 to 2 threads of the command on (a) six
#      variables, key ":", and (b) one target with eight sources, key
#      "1 2 3 4 5 6 7 8 : 0", one delay, L = 20,000, alternating runs;
#   4. memory: peak resident set of one inference (a fresh process per L) and
#      the marginal bytes per symbol from 10,000 to 100,000 and from 100,000
#      to 1,000,000;
#   5. large alphabets: peak resident set and time of the command on a pair
#      of 64, 256 and 1024 symbols, L = 5,000, -d 1 -b 1 -n 1 (one run each);
#   6. sweep: wall time of the command on 8 binary variables over delays 1-5,
#      L = 20,000 (gen_data.py markov), 2 threads; with BASELINE set, runs of
#      that command alternate with this one's and the ratio is printed.
# Every time is a median of RUNS runs (default 3). Takes a long while; set
# SKIP to a list of section numbers to leave out (e.g. SKIP="2 6").
#
# Usage: bench/run_bench.sh      (BUILD_DIR, RUNS, QUORVANE, BASELINE, SKIP
#                                 and GEN_DATA may be set; QUORVANE replaces
#                                 the command measured in 3, 5 and 6;
#                                 GEN_DATA is gen_data.py, by default
#                                 ../shared/bench/gen_data.py beside the repo)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build-bench}
runs=${RUNS:-3}
skip=" ${SKIP:-} "
gen_data=${GEN_DATA:-$root/../shared/bench/gen_data.py}
baseline=${BASELINE:-}

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DQUORVANE_TESTS=OFF \
  >/dev/null
cmake --build "$build" -j2 --target quorvane inference_bench make_bench_data \
  >/dev/null
bench="$build/inference_bench"
command=${QUORVANE:-$build/quorvane}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

median() { sort -g | awk '{v[NR] = $1} END {
  if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
field() { sed -n "s/.*$1=\([^ ]*\).*/\1/p"; }
now() { date +%s.%N; }
calc() { awk "BEGIN {printf \"%.6f\", $1}"; }

wanted() { [[ "$skip" != *" $1 "* ]]; }
touch "$work/floor.txt" "$work/threads.txt" "$work/alphabets.txt" \
  "$work/sweep.txt"

if wanted 1 || wanted 2; then
  echo "== 1. floor ratio"
  OMP_NUM_THREADS=1 "$bench" --floor --runs "$runs" 20000 100000 |
    tee "$work/floor.txt"
  if wanted 1; then
    OMP_NUM_THREADS=1 "$bench" --floor --runs "$runs" --target-symbols 4 \
      20000 | tee -a "$work/floor.txt"
  fi
fi

slope=skipped
if wanted 2; then
  echo "== 2. scaling"
  t100k=$(grep '^time length=100000 target_symbols=2 ' "$work/floor.txt" |
    field median_s)
  OMP_NUM_THREADS=1 "$bench" --runs "$runs" 10000 1000000 | tee "$work/scale.txt"
  t10k=$(grep 'length=10000 ' "$work/scale.txt" | field median_s)
  t1m=$(grep 'length=1000000 ' "$work/scale.txt" | field median_s)
  slope=$(printf '10000 %s\n100000 %s\n1000000 %s\n' "$t10k" "$t100k" "$t1m" |
    awk '{x = log($1); y = log($2); sx += x; sy += y; sxx += x * x; sxy += x * y; n++}
         END {printf "%.3f", (n * sxy - sx * sy) / (n * sxx - sx * sx)}')
  echo "times: 10000 ${t10k}s, 100000 ${t100k}s, 1000000 ${t1m}s; slope $slope"
fi

if wanted 3; then
echo "== 3. threads (L = 20000, delay 1, seed 1)"
"$build/make_bench_data" chain 6 20000 "$work/six.txt"
"$build/make_bench_data" fan 9 20000 "$work/fan.txt"
speedup() {  # name data key
  local one=() two=()
  for ((i = 0; i < runs; i++)); do
    for t in 1 2; do
      local start end
      start=$(now)
      (cd "$work" && OMP_NUM_THREADS=$t "$command" -f "$2" -T symbolic -d 1 \
        -k "$3" -q --seed 1 -l "r$t.log" >/dev/null)
      end=$(now)
      if [ "$t" = 1 ]; then one+=("$(calc "$end - $start")");
      else two+=("$(calc "$end - $start")"); fi
    done
    cmp -s "$work/r1.log" "$work/r2.log" || { echo "$1: logs differ"; exit 1; }
  done
  local m1 m2
  m1=$(printf '%s\n' "${one[@]}" | median)
  m2=$(printf '%s\n' "${two[@]}" | median)
  printf '%s: 1 thread %.2fs (%s), 2 threads %.2fs (%s), speedup %.2f\n' \
    "$1" "$m1" "${one[*]}" "$m2" "${two[*]}" "$(calc "$m1 / $m2")"
}
speedup "(a) six variables" "$work/six.txt" ":" | tee "$work/threads.txt"
speedup "(b) eight sources" "$work/fan.txt" "1 2 3 4 5 6 7 8 : 0" |
  tee -a "$work/threads.txt"
fi

m1=0 m2=0 diff=0
if wanted 4; then
  echo "== 4. memory (one inference per process)"
  for len in 10000 100000 1000000; do
    OMP_NUM_THREADS=1 "$bench" --rss "$len"
  done | tee "$work/rss.txt"
  kb() { grep "length=$1 " "$work/rss.txt" | field peak_kb; }
  m1=$(calc "($(kb 100000) - $(kb 10000)) * 1024 / 90000")
  m2=$(calc "($(kb 1000000) - $(kb 100000)) * 1024 / 900000")
  diff=$(calc "($m2 - $m1) / $m1 * 100")
  diff=${diff#-}
  printf 'marginal bytes/symbol: 10k-100k %.1f, 100k-1M %.1f, differ by %.1f%%\n' \
    "$m1" "$m2" "$diff"
fi

if wanted 5; then
  echo "== 5. large alphabets (L = 5000, -d 1 -b 1 -n 1, one thread)"
  for k in 64 256 1024; do
    "$build/make_bench_data" alphabet "$k" 5000 "$work/k$k.txt"
    (cd "$work" && OMP_NUM_THREADS=1 /usr/bin/time -f "%M %e" -o "time$k.txt" \
      "$command" -f "k$k.txt" -T symbolic -d 1 -b 1 -n 1 -q --seed 1 \
      -l "k$k.log" >/dev/null)
    read -r peak seconds <"$work/time$k.txt"
    printf '%s symbols: peak %d MB, %.1fs\n' "$k" "$((peak / 1024))" "$seconds"
  done | tee "$work/alphabets.txt"
fi

if wanted 6; then
  if [ ! -f "$gen_data" ]; then
    echo "== 6. sweep: skipped, no $gen_data (set GEN_DATA)"
  else
    echo "== 6. sweep (8 binary variables, delays 1-5, L = 20000, 2 threads)"
    /usr/bin/python3 "$gen_data" markov --n-vars 8 --length 20000 \
      --alphabet 2 --out "$work/m8.txt" >/dev/null
    sweep_once() {  # command label
      local start end
      start=$(now)
      (cd "$work" && OMP_NUM_THREADS=2 "$1" -f m8.txt -T symbolic -B 1 -E 5 \
        -q --seed 1 -l "sweep_$2.log" >/dev/null)
      end=$(now)
      calc "$end - $start"
    }
    this=() base=()
    for ((i = 0; i < runs; i++)); do
      if [ -n "$baseline" ]; then base+=("$(sweep_once "$baseline" base)"); fi
      this+=("$(sweep_once "$command" this)")
    done
    m_this=$(printf '%s\n' "${this[@]}" | median)
    line=$(printf 'this %.1fs (%s)' "$m_this" "${this[*]}")
    if [ -n "$baseline" ]; then
      m_base=$(printf '%s\n' "${base[@]}" | median)
      line=$(printf '%s, baseline %.1fs (%s), ratio %.3f' "$line" "$m_base" \
        "${base[*]}" "$(calc "$m_this / $m_base")")
    fi
    echo "$line" | tee "$work/sweep.txt"
  fi
fi

echo "== summary"
grep '^floor' "$work/floor.txt" | while read -r line; do
  len=$(echo "$line" | field length)
  syms=$(echo "$line" | field target_symbols)
  cand=$(grep "^time length=$len target_symbols=$syms " "$work/floor.txt" |
    field candidates)
  echo "1. floor ratio L=$len, $syms target symbols: $(echo "$line" |
    field ratio) ($cand candidates)"
done
echo "2. scaling slope $slope"
sed 's/^/3. /' "$work/threads.txt"
if wanted 4; then
  printf '4. marginal bytes/symbol %.1f and %.1f (differ %.1f%%)\n' "$m1" "$m2" \
    "$diff"
else
  echo "4. memory per symbol skipped"
fi
sed 's/^/5. /' "$work/alphabets.txt"
sed 's/^/6. sweep: /' "$work/sweep.txt"
