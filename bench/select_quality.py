#!/usr/bin/python3
"""What the choice among the candidates (--select) does to the results.

Two figures, each for both choices, annihilation and bic:

  auc    On systems with a known causal structure made by gen_data.py
         (markov, symbolic; logistic, quantized at 0.5; var, quantized at 0;
         8 variables, --length steps, the generator's default links), the
         command runs every ordered pair over delays 1 to 5; each pair's
         score is its largest gamma over the delays, and the ROC AUC of these
         scores against the true links (a pair is a link when the truth file
         lists it at any delay; ties count one half) is printed with the
         wall time of the run.
  pairs  --pairs independent pairs of fair binary coins (--pairs-length
         symbols, fixed seed), one run at delay 1 each: mean gamma, mean
         number of states of the chosen model and the share of runs that
         chose a single-state model.

Every run is seeded (--seed), so the figures are reproducible. Data go into a
temporary directory that is removed afterwards.

Usage: bench/select_quality.py [--figure auc|pairs|all] [--quorvane BIN]
           [--gen gen_data.py] [--length 20000] [--pairs 50]
           [--pairs-length 10000] [--threads 2] [--seed 1]
           [--systems markov,logistic,var] [--modes annihilation,bic]
Run with /usr/bin/python3 (standard library only). The annihilation runs of
the auc figure take many minutes.
"""

import argparse
import os
import random
import subprocess
import sys
import tempfile
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# How each system's data are read: symbolic, or quantized at a threshold.
READ_ARGS = {
    "markov": ["-T", "symbolic"],
    "logistic": ["-T", "continuous", "-p", "0.5"],
    "var": ["-T", "continuous", "-p", "0"],
}


def run_quorvane(args, opts, cwd):
    """Runs the command; returns its wall time in seconds. Fails loudly."""
    env = dict(os.environ, OMP_NUM_THREADS=str(opts.threads))
    start = time.monotonic()
    done = subprocess.run([opts.quorvane] + args, cwd=cwd, env=env,
                          stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
                          text=True)
    seconds = time.monotonic() - start
    if done.returncode != 0:
        sys.exit("quorvane %s: status %d\n%s" %
                 (" ".join(args), done.returncode, done.stderr))
    return seconds


def read_log(path):
    """Result log lines as (src, tgt, delay, gamma, states)."""
    records = []
    with open(path) as f:
        for line in f:
            fields = line.split()
            records.append((int(fields[0]), int(fields[1]), int(fields[2]),
                            float(fields[3]), int(fields[6])))
    return records


def roc_auc(scores, truth):
    """Probability that a link outscores a non-link, ties counted one half."""
    pos = [s for pair, s in scores.items() if pair in truth]
    neg = [s for pair, s in scores.items() if pair not in truth]
    if not pos or not neg:
        return float("nan")
    wins = 0.0
    for p in pos:
        for n in neg:
            wins += 1.0 if p > n else 0.5 if p == n else 0.0
    return wins / (len(pos) * len(neg))


def auc_figure(opts, work):
    print("== ROC AUC of each pair's largest gamma over delays 1-5 "
          "(8 variables, L = %d, seed %d, %d threads)" %
          (opts.length, opts.seed, opts.threads))
    for system in opts.systems:
        data = os.path.join(work, system + ".txt")
        truth_file = os.path.join(work, system + ".truth")
        subprocess.run([sys.executable, opts.gen, system, "--n-vars", "8",
                        "--length", str(opts.length), "--out", data,
                        "--truth", truth_file], check=True)
        with open(truth_file) as f:
            truth = {(int(s), int(t)) for s, t, _ in
                     (line.split() for line in f if line.strip())}
        for mode in opts.modes:
            log = os.path.join(work, "%s_%s.log" % (system, mode))
            seconds = run_quorvane(
                ["-f", data] + READ_ARGS[system] +
                ["-B", "1", "-E", "5", "-q", "--seed", str(opts.seed),
                 "--select", mode, "-l", log], opts, work)
            scores = {}
            for src, tgt, _, gamma, _ in read_log(log):
                scores[(src, tgt)] = max(gamma, scores.get((src, tgt), 0.0))
            print("auc system=%s select=%s auc=%.3f links=%d pairs=%d "
                  "seconds=%.1f" % (system, mode, roc_auc(scores, truth),
                                    len(truth), len(scores), seconds),
                  flush=True)


def pairs_figure(opts, work):
    print("== %d independent binary pairs (L = %d, delay 1, seed %d)" %
          (opts.pairs, opts.pairs_length, opts.seed))
    rng = random.Random(20240 + opts.seed)
    data = os.path.join(work, "coins.txt")
    with open(data, "w") as f:
        for _ in range(2 * opts.pairs):
            f.write(" ".join(str(rng.randrange(2))
                             for _ in range(opts.pairs_length)) + "\n")
    key = "|".join("%d:%d" % (2 * i, 2 * i + 1) for i in range(opts.pairs))
    for mode in opts.modes:
        log = os.path.join(work, "coins_%s.log" % mode)
        seconds = run_quorvane(
            ["-f", data, "-T", "symbolic", "-k", key, "-d", "1", "-q",
             "--seed", str(opts.seed), "--select", mode, "-l", log],
            opts, work)
        records = read_log(log)
        n = len(records)
        print("pairs select=%s runs=%d mean_gamma=%.3g mean_states=%.1f "
              "single_state=%.2f max_states=%d seconds=%.1f" %
              (mode, n, sum(r[3] for r in records) / n,
               sum(r[4] for r in records) / n,
               sum(1 for r in records if r[4] == 1) / n,
               max(r[4] for r in records), seconds), flush=True)


def main():
    p = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    p.add_argument("--figure", choices=("auc", "pairs", "all"), default="all")
    p.add_argument("--quorvane",
                   default=os.path.join(ROOT, "build-bench", "quorvane"))
    p.add_argument("--gen", default=os.path.join(
        ROOT, "..", "shared", "bench", "gen_data.py"))
    p.add_argument("--length", type=int, default=20000)
    p.add_argument("--pairs", type=int, default=50)
    p.add_argument("--pairs-length", type=int, default=10000)
    p.add_argument("--threads", type=int, default=2)
    p.add_argument("--seed", type=int, default=1)
    p.add_argument("--systems", default="markov,logistic,var")
    p.add_argument("--modes", default="annihilation,bic")
    opts = p.parse_args()
    opts.systems = opts.systems.split(",")
    opts.modes = opts.modes.split(",")
    for s in opts.systems:
        if s not in READ_ARGS:
            p.error("unknown system %r (markov, logistic, var)" % s)
    for path in (opts.quorvane, opts.gen):
        if not os.path.isfile(path):
            p.error("%s not found (build with bench/run_bench.sh's "
                    "configuration, or name it)" % path)
    with tempfile.TemporaryDirectory() as work:
        if opts.figure in ("pairs", "all"):
            pairs_figure(opts, work)
        if opts.figure in ("auc", "all"):
            auc_figure(opts, work)


if __name__ == "__main__":
    main()
