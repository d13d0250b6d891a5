#!/usr/bin/env python3
"""The network of the shipped example's five sensors, from Python.

Reads examples/sensors.txt (one line per sensor, 3000 samples in [0, 1))
with pandas, infers every ordered pair of sensors at delays 1 to 3, tests
each pair against 99 circularly shifted copies of its source, and prints the
strongest links by name. Run from the repository root after building:

    PYTHONPATH=build/python python3 examples/python/sensor_network.py

The data were made with a known structure (examples/make_example.py): flow
follows pressure one step later, level follows flow two steps later, valve is
the opposite of pressure three steps later, temperature is independent.
"""

import pathlib

import pandas as pd
import quorvane

EXAMPLES = pathlib.Path(__file__).resolve().parents[1]


def main():
    # The file holds one sensor per line; pandas and quorvane want one per
    # column, so the table is transposed.
    frame = pd.read_csv(EXAMPLES / "sensors.txt", sep=r"\s+", header=None).T
    frame.columns = (EXAMPLES / "sensors.names").read_text().split()

    # Every value quantized at 0.5, as the command's -p 0.5 does; bins=2
    # would split each sensor at its own median instead. Each pair is tested
    # against 99 surrogates: its source circularly shifted, which keeps the
    # source's own dynamics but breaks its coupling with the target. The
    # "bound" mode scores no candidate of a surrogate run (a conservative
    # test at a fraction of the cost); fdr is the false-discovery level of
    # the links. seed makes the run reproducible.
    result = quorvane.sweep(
        frame,
        partition=0.5,
        delays=(1, 3),
        surrogates=99,
        surrogate_mode="bound",
        fdr=0.05,
        seed=1,
    )

    # One row per (source, target, delay), as a DataFrame.
    table = result.to_pandas()
    print("strongest runs:")
    print(
        table.sort_values("gamma", ascending=False)
        .head(5)[["source", "target", "delay", "gamma", "states"]]
        .to_string(index=False)
    )

    # One entry per pair: its largest gamma over the delays, where, and its
    # test. Indirect links show too: flow explains valve at delay 2 because
    # both follow pressure (at delays 1 and 3).
    network = result.network
    links = [p for p in network["pairs"] if p["link"]]
    print(
        f"\n{len(links)} links of {len(network['pairs'])} pairs at FDR 0.05, "
        "strongest first (best delay, gamma, p, q):"
    )
    pairs = sorted(links, key=lambda p: -p["gamma"])
    for pair in pairs[:8]:
        print(
            f"  {pair['source']:>11} -> {pair['target']:<11} "
            f"d={pair['best_delay']}  gamma={pair['gamma']:.3f}  "
            f"p={pair['p_value']:.2f}  q={pair['q_value']:.3f}"
        )
    # The same as an N x N array (row: source, column: target).
    names = result.variables
    print("\nlinked targets per source:")
    for s, row in enumerate(network["link"]):
        targets = [names[t] for t in row.nonzero()[0]]
        print(f"  {names[s]:>11}: {', '.join(targets) or '-'}")

    # The model behind the strongest link (or pair, when none is a link).
    best = pairs[0] if pairs else max(network["pairs"], key=lambda p: p["gamma"])
    model = result.model(best["source"], best["target"], best["best_delay"])
    print(f"\n{best['source']} -> {best['target']}: {model.states} states;")
    for state, p in model.pit.items():
        print(f"  state {state}: next {best['target']} symbol 0 or 1 with "
              f"probabilities {p[0]:.2f}, {p[1]:.2f}")


if __name__ == "__main__":
    main()
