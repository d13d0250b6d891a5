#!/usr/bin/env bash
# Builds the Release configuration and prints the figures of the surrogate
# significance test (surrogate_bench on data from surrogate_data.py and
# gen_data.py), all seeded, default inference settings unless said:
#   calibration  200 independent pairs of binary chains (repeat 0.9,
#                L = 2,000), 19 surrogates, delays 1-3: the share of pairs
#                with p <= 0.05, per mode (full, bound, and naive shuffled
#                sources);
#   power        the target copies the source at delay 2 with probability
#                c in {0.1, 0.2, 0.3}, else continues its own chain; 50 pairs
#                each, L = 2,000, delays 1-3: the share with p <= 0.05;
#   cost         thread CPU time of one surrogate run over one observed run,
#                per mode (L = 2,000 and 20,000);
#   network      gen_data.py markov (8 variables, L = 20,000), delays 1-5,
#                99 surrogates, FDR 0.05, mode bound: true and false links
#                and wall time.
# Takes hours on two cores in the full mode.
#
# Usage: bench/run_surrogate_bench.sh [FIGURE...]   (default: all four)
#   BUILD_DIR, THREADS (2), MODES (full bound shuffle), SELECTS
#   (annihilation bic: the selection modes of calibration, power and cost),
#   NETWORK_SELECT (annihilation), NETWORK_SURROGATES (99), GEN_DATA (the
#   path of gen_data.py), NETWORK_ARGS (extra options of the network figure,
#   e.g. "--eps 0.05") and NETWORK_MODE (bound) may be set.
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$root/build-bench}
threads=${THREADS:-2}
modes=${MODES:-full bound shuffle}
selects=${SELECTS:-annihilation bic}
gen_data=${GEN_DATA:-$root/../shared/bench/gen_data.py}
python=/usr/bin/python3
[ -x "$python" ] || python=python3
figures=${*:-calibration power cost network}

cmake -S "$root" -B "$build" -DCMAKE_BUILD_TYPE=Release -DQUORVANE_TESTS=OFF \
  >/dev/null
cmake --build "$build" -j2 --target surrogate_bench >/dev/null
bench="$build/surrogate_bench"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
data() { "$python" "$root/bench/surrogate_data.py" "$@"; }

for figure in $figures; do
  case $figure in
    calibration)
      echo "== calibration: 200 independent pairs, L = 2000, N = 19, delays 1-3"
      data calibration --pairs 200 --length 2000 --out "$work/cal.txt"
      for select in $selects; do
        for mode in $modes; do
          "$bench" pairs "$work/cal.txt" --mode "$mode" --select "$select" \
            --surrogates 19 --delay-end 3 --threads "$threads" | tail -1
        done
      done
      ;;
    power)
      echo "== power: copy at delay 2 with probability c, 50 pairs, L = 2000"
      for c in 0.1 0.2 0.3; do
        data power --copy "$c" --pairs 50 --length 2000 --out "$work/pow.txt"
        for select in $selects; do
          for mode in $modes; do
            [ "$mode" = shuffle ] && continue
            printf 'c = %s: ' "$c"
            "$bench" pairs "$work/pow.txt" --mode "$mode" --select "$select" \
              --surrogates 19 --delay-end 3 --threads "$threads" | tail -1
          done
        done
      done
      ;;
    cost)
      echo "== cost of one surrogate run over one observed run"
      data calibration --pairs 1 --length 2000 --out "$work/pair2k.txt"
      data calibration --pairs 1 --length 20000 --out "$work/pair20k.txt"
      for select in $selects; do
        OMP_NUM_THREADS=1 "$bench" cost "$work/pair2k.txt" --runs 9 \
          --delay-end 3 --select "$select"
        OMP_NUM_THREADS=1 "$bench" cost "$work/pair20k.txt" --runs 5 \
          --delay-end 3 --select "$select"
      done
      ;;
    network)
      mode=${NETWORK_MODE:-bound}
      select=${NETWORK_SELECT:-annihilation}
      n=${NETWORK_SURROGATES:-99}
      echo "== network: gen_data.py markov, 8 variables, L = 20000, delays 1-5, N = $n, mode $mode, select $select ${NETWORK_ARGS:-}"
      "$python" "$gen_data" markov --n-vars 8 --length 20000 \
        --out "$work/m8.txt" --truth "$work/m8.truth" >/dev/null
      # shellcheck disable=SC2086
      "$bench" network "$work/m8.txt" "$work/m8.truth" --mode "$mode" \
        --select "$select" \
        --surrogates "$n" --delay-end 5 --fdr 0.05 --threads "$threads" \
        ${NETWORK_ARGS:-}
      ;;
    *)
      echo "unknown figure $figure" >&2
      exit 2
      ;;
  esac
done
