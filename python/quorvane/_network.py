"""The table rows and the network document of a sweep.

PENDING(outputs): built here from the runs the core exposes until the
library's table_rows(result) and network_document(result) are bound; then
the SweepResult takes both from the core and this module goes.
"""

import math

# The columns of the table, in order.
COLUMNS = (
    "source",
    "target",
    "source_index",
    "target_index",
    "delay",
    "gamma",
    "p_value",
    "mrgeps",
    "annerr",
    "states",
    "length",
    "status",
)


def _number(x):
    """None for a value that does not exist (None or NaN)."""
    return None if x is None or (isinstance(x, float) and math.isnan(x)) else x


def _runs_by_task(core):
    return {(r[0], r[1], r[2]): r for r in core.runs()}


def table_rows(core):
    """One dict per (source, target, delay) of the sweep, skipped and failed
    runs included, by source index, then target index, then delay."""
    names = core.variables
    first, last = core.delays
    runs = _runs_by_task(core)
    rows = []
    for s, t in core.pairs():
        for d in range(first, last + 1):
            run = runs.get((s, t, d))
            if run is None:  # the target is too short for the delay
                gamma = p_value = mrgeps = annerr = states = None
                length, status = 0, "skipped"
            else:
                _, _, _, status, gamma, mrgeps, annerr, states, length, p, _ = run
                gamma, p_value = _number(gamma), _number(p)
            rows.append(
                dict(
                    zip(
                        COLUMNS,
                        (names[s], names[t], s, t, d, gamma, p_value, mrgeps,
                         annerr, states, length, status),
                    )
                )
            )
    return rows


def network_document(core):
    """The network as one JSON-ready dict: variables, delays, settings,
    quantization (when the data were quantized), pairs and matrices."""
    names = core.variables
    n = len(names)
    first, last = core.delays
    settings = core.settings
    tested = settings["surrogates"] > 0
    runs = _runs_by_task(core)
    tests = {(t[0], t[1]): t for t in core.pair_tests()}

    doc = {"variables": list(names), "delays": [first, last], "settings": settings}
    quantization = {
        names[v]: list(th) for v, th in enumerate(core.thresholds) if th
    }
    if quantization:
        doc["quantization"] = quantization

    matrices = {k: [[None] * n for _ in range(n)] for k in ("gamma", "delay")}
    if tested:
        for k in ("p_value", "q_value", "link"):
            matrices[k] = [[None] * n for _ in range(n)]
    pairs = []
    for s, t in core.pairs():
        gammas = []
        for d in range(first, last + 1):
            run = runs.get((s, t, d))
            ok = run is not None and run[3] == "ok"
            gammas.append(_number(run[4]) if ok else None)
        best_delay, best = None, None
        for d, g in zip(range(first, last + 1), gammas):
            if g is not None and (best is None or g > best):
                best_delay, best = d, g
        pair = {
            "source": names[s],
            "target": names[t],
            "source_index": s,
            "target_index": t,
            "gammas": gammas,
            "best_delay": best_delay,
            "gamma": best,
            "p_value": None,
            "q_value": None,
            "link": None,
        }
        test = tests.get((s, t))
        if tested and test is not None and test[2]:
            pair["p_value"] = _number(test[3])
            pair["q_value"] = _number(test[4])
            pair["link"] = bool(test[5])
        pairs.append(pair)
        matrices["gamma"][s][t] = best
        matrices["delay"][s][t] = best_delay
        if tested:
            for k in ("p_value", "q_value", "link"):
                matrices[k][s][t] = pair[k]
    doc["pairs"] = pairs
    doc["matrices"] = matrices
    return doc
