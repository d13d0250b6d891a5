#!/usr/bin/python3
"""Reads the table and the network file of a seeded run as a user would:
the table with pandas.read_csv (CSV and TSV), the network with json.load.

Usage: check_outputs.py QUORVANE_BINARY SOURCE_DIR
Exits 0 when every check holds, 1 naming the first that does not.
"""

import json
import math
import os
import subprocess
import sys
import tempfile

import pandas

NAMES = ["a,b", 'say "hi"', "Z\u00fcrich \u2013 \u00d6l"]
COLUMNS = ["source", "target", "source_index", "target_index", "delay",
           "gamma", "p_value", "mrgeps", "annerr", "states", "length",
           "status"]
LAST_DELAY = 9


def check(condition, what):
    if not condition:
        print("check_outputs: " + what, file=sys.stderr)
        sys.exit(1)


def write_inputs(folder, source_dir):
    """Three symbolic variables, the third 6 symbols long (delays 8 and 9
    are beyond it), named with a comma, quotes and non-ASCII letters."""
    with open(os.path.join(source_dir, "tests/data/three_binary.txt")) as f:
        lines = f.read().splitlines()
    lines[2] = " ".join(lines[2].split()[:6])
    with open(os.path.join(folder, "data.txt"), "w") as f:
        f.write("\n".join(lines) + "\n")
    with open(os.path.join(folder, "names.txt"), "w", encoding="utf-8") as f:
        f.write("\n".join(NAMES) + "\n")


def run(binary, folder, outputs):
    args = [binary, "-f", "data.txt", "-T", "symbolic", "-N", "names.txt",
            "-B", "1", "-E", str(LAST_DELAY), "-e", "0.01", "-n", "2", "-q",
            "--seed", "11"] + outputs
    done = subprocess.run(args, cwd=folder, capture_output=True, text=True)
    check(done.returncode == 0,
          "quorvane ended with status %d: %s" % (done.returncode,
                                                 done.stderr))


def main():
    binary, source_dir = os.path.abspath(sys.argv[1]), sys.argv[2]
    with tempfile.TemporaryDirectory() as folder:
        write_inputs(folder, source_dir)
        run(binary, folder, ["--table", "t.csv", "--network", "n.json"])
        run(binary, folder, ["--table", "t.tsv"])
        table = pandas.read_csv(os.path.join(folder, "t.csv"),
                                float_precision="round_trip")
        tsv = pandas.read_csv(os.path.join(folder, "t.tsv"), sep="\t",
                              float_precision="round_trip")
        with open(os.path.join(folder, "n.json"), encoding="utf-8") as f:
            network = json.load(f)

    check(list(table.columns) == COLUMNS,
          "table columns %s" % list(table.columns))
    check(table.equals(tsv), "the TSV table differs from the CSV one")
    check(len(table) == 6 * LAST_DELAY, "%d table rows" % len(table))
    check(set(table["source"]) == set(NAMES),
          "source names %s" % sorted(set(table["source"])))
    for column in ["source_index", "target_index", "delay", "length"]:
        check(pandas.api.types.is_integer_dtype(table[column]),
              "column %s is %s" % (column, table[column].dtype))
    for column in ["gamma", "mrgeps", "annerr", "p_value"]:
        check(pandas.api.types.is_float_dtype(table[column]),
              "column %s is %s" % (column, table[column].dtype))
    skipped = table[table["status"] == "skipped"]
    check(len(skipped) == 2 * 2 and (skipped["target_index"] == 2).all() and
          skipped["delay"].isin([8, 9]).all(),
          "skipped rows:\n%s" % skipped)
    check(skipped["gamma"].isna().all(), "a skipped row has a gamma")
    check(table["p_value"].isna().all(), "a p-value without surrogates")

    check(network["variables"] == NAMES,
          "network variables %s" % network["variables"])
    pairs = network["pairs"]
    check(len(pairs) == 6, "%d network pairs" % len(pairs))
    for pair in pairs:
        rows = table[(table["source_index"] == pair["source_index"]) &
                     (table["target_index"] == pair["target_index"])]
        check(list(rows["source"].unique()) == [pair["source"]] and
              list(rows["target"].unique()) == [pair["target"]],
              "names of pair %s" % pair)
        gammas = [None if math.isnan(g) else g for g in rows["gamma"]]
        check(gammas == pair["gammas"],
              "gammas of %s -> %s: table %s, network %s" %
              (pair["source"], pair["target"], gammas, pair["gammas"]))
        best = max(g for g in gammas if g is not None)
        check(pair["gamma"] == best, "best gamma of %s" % pair)
        check(pair["gammas"][pair["best_delay"] - 1] == best,
              "best delay of %s" % pair)
    print("check_outputs: the table and the network file read back equal")


if __name__ == "__main__":
    main()
