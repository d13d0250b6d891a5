"""quorvane: the causal dependences among the variables of a time series.

For every selected ordered pair of variables (source, target) and delay,
quorvane infers a crossed probabilistic automaton whose states are classes of
the source's recent history, and gamma: the fraction of the target's entropy
that the source's history explains (0: nothing, 1: everything).

    import quorvane
    result = quorvane.sweep(frame, bins=2, delays=(1, 3), surrogates=99,
                            surrogate_mode="bound", seed=1)
    result.to_pandas().sort_values("gamma", ascending=False).head()
    [p for p in result.network["pairs"] if p["link"]]

`infer` runs one pair at one delay; `sweep` runs every selected pair over a
range of delays, in parallel, and with surrogates=N tests each pair against
N circularly shifted copies of its source (p-values, Benjamini-Hochberg
q-values and links). Both give the same numbers as the command `quorvane`
for the same data, options and seed. Inferences run without the
GIL; Ctrl-C stops a sweep after the runs in progress (KeyboardInterrupt).
Nothing is printed to standard output; the progress bar (progress=True) and
warnings go to standard error.
"""

import json
import warnings

from . import _core, _data
from ._core import __version__

__all__ = ["Result", "SweepResult", "infer", "sweep", "__version__"]

# The model of one (source, target, delay): gamma, mrgeps (the merge
# threshold chosen), annerr (its annihilation error), states, delay, aut
# (state -> source symbol -> next state, -1 where the symbol cannot occur),
# pit (state -> probability of each target symbol), length (the aligned
# positions the run used) and to_json() (the model as model.json holds it).
Result = _core.Result
Result.__module__ = __name__

# Runs on fewer values than this rest on too few to mean anything.
_FEW_VALUES = 16

# The columns of SweepResult.rows, as the command's table has them.
_COLUMNS = tuple(_core.TABLE_COLUMNS)

# The dtypes of SweepResult.to_pandas() that pandas would not infer from
# rows holding None.
_DTYPES = {
    "source_index": "int64",
    "target_index": "int64",
    "delay": "int64",
    "gamma": "float64",
    "p_value": "float64",
    "mrgeps": "float64",
    "annerr": "float64",
    "states": "Int64",
    "length": "int64",
}


def _settings(num, eps, evaldepth, select, seed, surrogates, surrogate_mode, fdr):
    num = _data.check_int("num", num, low=1)
    if eps is not None:
        eps = _data.check_real("eps", eps)
    evaldepth = _data.check_int("evaldepth", evaldepth)
    select = _data.check_str("select", select)
    if select not in ("annihilation", "bic"):
        raise ValueError(f"select {select!r}: must be 'annihilation' or 'bic'")
    if seed is not None:
        seed = _data.check_int("seed", seed)
    surrogates = _data.check_int("surrogates", surrogates)
    surrogate_mode = _data.check_str("surrogate_mode", surrogate_mode)
    fdr = _data.check_real("fdr", fdr)
    return _core.make_settings(
        num, eps, evaldepth, select, seed, surrogates, surrogate_mode, fdr
    )


def infer(
    source,
    target,
    delay=1,
    *,
    symbolic=None,
    partition=None,
    bins=None,
    num=25,
    eps=None,
    evaldepth=5,
    select="annihilation",
    seed=None,
):
    """Infers how `source` drives `target` at `delay` and returns a Result.

    source, target: 1-D sequences or numpy arrays (lengths may differ; the
    run pairs them time step by time step). symbolic=None decides by dtype:
    integer arrays hold symbols, floating ones continuous values that need
    `partition` (thresholds, one list for both or [source's, target's]) or
    `bins` (quantize each at its own `bins`-quantiles); symbolic=True reads
    whole numbers as symbols, symbolic=False quantizes integers too. NaN,
    and None in object arrays, are missing values. num: repetitions of each
    candidate's scoring; eps: one merge threshold instead of the sweep of
    them; evaldepth: the evaluation depth; seed: reproducible draws.
    """
    delay = _data.check_int("delay", delay)
    settings = _settings(num, eps, evaldepth, select, seed, 0, "full", 0.05)
    data = _data.read_pair(source, target, symbolic, partition, bins)
    core = _core.sweep(data, "0:1", False, delay, delay, settings, 0, False)
    runs = core.runs()
    if not runs:
        raise ValueError(
            f"delay {delay}: the target has only {data.lengths[1]} values, "
            f"so the largest delay is {data.lengths[1] + 1}"
        )
    if runs[0][3] != "ok":
        raise RuntimeError(f"the inference failed: {runs[0][10]}")
    return core.model(0)


def _delay_range(delays):
    if isinstance(delays, range):
        if delays.step != 1 or len(delays) == 0:
            raise ValueError(f"delays {delays!r}: must be a non-empty range of step 1")
        first, last = delays.start, delays.stop - 1
    elif isinstance(delays, (tuple, list)):
        if len(delays) != 2:
            raise ValueError(
                f"delays {delays!r}: give one delay, a (first, last) pair or a range"
            )
        first, last = delays
    else:
        first = last = delays
    first = _data.check_int("first delay", first)
    last = _data.check_int("last delay", last)
    if first > last:
        raise ValueError(f"delays {first} to {last}: the first is above the last")
    return first, last


def sweep(
    data,
    *,
    names=None,
    delays=(1, 10),
    key=":",
    include_self=False,
    symbolic=None,
    partition=None,
    bins=None,
    num=25,
    eps=None,
    evaldepth=5,
    select="annihilation",
    surrogates=0,
    surrogate_mode="full",
    fdr=0.05,
    seed=None,
    threads=None,
    progress=False,
):
    """Infers every selected (source, target) pair over a range of delays and
    returns a SweepResult.

    data: a 2-D array shaped (time steps, variables), a pandas DataFrame
    (names from its columns) or a dict of name -> 1-D array; names replaces
    the names. delays: one delay, a (first, last) pair or a range. key: the
    selector ("0 1 : 2" runs sources 0 and 1 for target 2; ":" every pair),
    with self pairs when include_self. symbolic, partition, bins, num, eps,
    evaldepth, select and seed as for infer; partition may also be a dict
    name -> thresholds or one list per variable. surrogates: test each pair
    against this many copies of its source circularly shifted (0: no test);
    surrogate_mode: "full" (each surrogate run a whole inference) or "bound"
    (the candidates' largest gamma, no scoring); fdr: the false-discovery
    level of the links (Benjamini-Hochberg). threads: the number of
    threads (None: as many as OpenMP uses); progress: draw the progress bar
    on standard error.
    """
    first, last = _delay_range(delays)
    key = _data.check_str("key", key)
    include_self = _data.check_bool("include_self", include_self)
    progress = _data.check_bool("progress", progress)
    if threads is not None:
        threads = _data.check_int("threads", threads, low=1, high=2**31 - 1)
    settings = _settings(
        num, eps, evaldepth, select, seed, surrogates, surrogate_mode, fdr
    )
    core_data = _data.read_data(data, names, symbolic, partition, bins)
    core = _core.sweep(
        core_data, key, include_self, first, last, settings, threads or 0,
        progress,
    )
    _warn(core, core_data)
    return SweepResult(core)


def _warn(core, data):
    """The command's warnings, as Python warnings."""
    names = core.variables
    used = sorted({v for pair in core.pairs() for v in pair})
    for v in used:
        if data.lengths[v] < _FEW_VALUES:
            warnings.warn(
                f"variable {names[v]!r} has only {data.lengths[v]} values; the "
                "gammas of its runs rest on too few values to mean anything",
                RuntimeWarning,
                stacklevel=3,
            )
    last = core.delays[1]
    for target, first in sorted(core.skipped_from.items()):
        warnings.warn(
            f"target {names[target]!r} has {data.lengths[target]} values: "
            f"delays {first} to {last} skipped",
            RuntimeWarning,
            stacklevel=3,
        )
    for run in core.runs():
        if run[3] == "failed":
            warnings.warn(
                f"run (source {names[run[0]]!r}, target {names[run[1]]!r}, "
                f"delay {run[2]}) failed: {run[10]}",
                RuntimeWarning,
                stacklevel=3,
            )
    failed = core.surrogate_failures()
    if failed:
        i, s, t, d, error = failed[0]
        warnings.warn(
            f"{len(failed)} surrogate run{'' if len(failed) == 1 else 's'} "
            f"failed (first: surrogate {i} of (source {names[s]!r}, target "
            f"{names[t]!r}, delay {d}): {error}); each counts as reaching its "
            "pair's observed gamma",
            RuntimeWarning,
            stacklevel=3,
        )


class SweepResult:
    """The results of a sweep.

    variables: the names; rows: one dict per (source, target, delay) with the
    columns of the table; to_pandas(): the rows as a DataFrame; network: the
    pairs and N x N numpy arrays (row: source, column: target) gamma, delay,
    p_value, q_value and link; model(source, target, delay): a Result;
    to_json(): the network document.
    """

    def __init__(self, core):
        self._core = core
        self._rows = None
        self._document = None
        self._runs = None

    def __repr__(self):
        first, last = self._core.delays
        text = (
            f"<quorvane.SweepResult: {len(self.variables)} variables, "
            f"{len(self._core.pairs())} pairs, delays {first} to {last}"
        )
        if self._core.surrogates > 0:
            links, tested = self._core.link_count()
            text += f", links in {links} of {tested} tested pairs"
        return text + ">"

    @property
    def variables(self):
        return list(self._core.variables)

    @property
    def rows(self):
        """One dict per (source, target, delay), by source index, target
        index and delay, with the columns of the command's table (--table):
        source, target, source_index, target_index, delay, gamma, p_value,
        mrgeps, annerr, states, length, status. None where a value does not
        exist (the gamma of a skipped run; p_value without surrogates)."""
        if self._rows is None:
            self._rows = self._core.rows()
        return [dict(r) for r in self._rows]

    def to_pandas(self):
        """The rows as a pandas DataFrame (missing values NaN or <NA>)."""
        try:
            import pandas
        except ImportError as e:
            raise ImportError("SweepResult.to_pandas needs pandas") from e
        frame = pandas.DataFrame(self.rows, columns=list(_COLUMNS))
        return frame.astype(_DTYPES)

    def to_json(self):
        """The network document as JSON text: the very text the command's
        network file (--network) holds for the same sweep."""
        if self._document is None:
            self._document = self._core.network_text()
        return self._document

    @property
    def network(self):
        """The network document (variables, delays, settings, quantization
        when quantized, pairs) with its matrices as N x N numpy arrays (row:
        source, column: target): gamma (the largest over the delays) and
        delay (where it was reached), NaN where the pair was not selected or
        no run was made; p_value and q_value, NaN without a test; link,
        False where no link was found or no test made."""
        import numpy as np

        doc = json.loads(self.to_json())
        matrices = doc.pop("matrices")

        def array(name, dtype, empty):
            rows = matrices.get(name)
            if rows is None:
                n = len(doc["variables"])
                return np.full((n, n), empty, dtype=dtype)
            return np.array(
                [[empty if x is None else x for x in row] for row in rows],
                dtype=dtype,
            ).reshape(len(rows), len(rows))

        doc["gamma"] = array("gamma", np.float64, np.nan)
        doc["delay"] = array("delay", np.float64, np.nan)
        doc["p_value"] = array("p_value", np.float64, np.nan)
        doc["q_value"] = array("q_value", np.float64, np.nan)
        doc["link"] = array("link", bool, False)
        return doc

    def _variable(self, value, what):
        names = self._core.variables
        if isinstance(value, str):
            if value not in names:
                raise ValueError(f"{what} {value!r} is not a variable")
            return names.index(value)
        index = _data.check_int(what, value, high=len(names) - 1)
        return index

    def model(self, source, target, delay):
        """The Result of the run (source, target, delay); source and target
        are names or indices. KeyError when the sweep has no finished run of
        it (the pair was not selected, the delay is outside the range, or the
        run was skipped or failed)."""
        s = self._variable(source, "source")
        t = self._variable(target, "target")
        delay = _data.check_int("delay", delay)
        if self._runs is None:
            self._runs = {
                (r[0], r[1], r[2]): (i, r) for i, r in enumerate(self._core.runs())
            }
        names = self._core.variables
        run = f"({names[s]!r}, {names[t]!r}, delay {delay})"
        found = self._runs.get((s, t, delay))
        if found is None:
            first, last = self._core.delays
            if (s, t) not in self._core.pairs():
                why = "the pair was not selected"
            elif not first <= delay <= last:
                why = f"the delays were {first} to {last}"
            else:
                why = "the run was skipped: the target is too short"
            raise KeyError(f"no run {run}: {why}")
        index, r = found
        if r[3] != "ok":
            raise KeyError(f"no model of run {run}: it {r[3]}: {r[10]}")
        return self._core.model(index)
