"""The data forms users hold, turned into the columns the core reads.

Every variable becomes a 1-D float64 array (NaN for a missing value) and a
reading: "symbols" (whole numbers are the symbols), "partition" (quantized at
given thresholds) or "bins" (quantized at its own quantiles). numpy is
imported on first use, so that importing the package needs only Python.
"""

import math
import numbers
import sys
from collections.abc import Mapping

from . import _core

_LARGEST_UINT32 = 2**32 - 1


def _numpy():
    import numpy

    return numpy


# ---------------------------------------------------------------------------
# Plain arguments


def check_int(name, value, low=0, high=_LARGEST_UINT32):
    """`value` as an int in [low, high]; TypeError or ValueError naming it."""
    np = _numpy()
    if isinstance(value, (bool, np.bool_)) or not isinstance(
        value, numbers.Integral
    ):
        raise TypeError(f"{name} must be an integer, not {type(value).__name__}")
    value = int(value)
    if value < low or value > high:
        raise ValueError(f"{name} {value}: must be from {low} to {high}")
    return value


def check_real(name, value):
    """`value` as a float; TypeError naming it when it is not a number."""
    if isinstance(value, bool) or not isinstance(value, numbers.Real):
        raise TypeError(f"{name} must be a number, not {type(value).__name__}")
    return float(value)


def check_bool(name, value):
    np = _numpy()
    if not isinstance(value, (bool, np.bool_)):
        raise TypeError(f"{name} must be True or False, not {value!r}")
    return bool(value)


def check_str(name, value):
    if not isinstance(value, str):
        raise TypeError(f"{name} must be a string, not {type(value).__name__}")
    return value


# ---------------------------------------------------------------------------
# Values


def _is_missing(value):
    if value is None:
        return True
    if type(value).__name__ in ("NAType", "NaTType"):  # pandas' missing values
        return True
    return isinstance(value, numbers.Real) and math.isnan(value)


def _object_column(array, name):
    """A 1-D object array as (float64 values, kind): None, NaN and pandas' NA
    are missing; kind "float" when any value is not a whole-number type."""
    np = _numpy()
    values = np.empty(len(array), dtype=np.float64)
    kind = "int"
    for i, value in enumerate(array):
        if _is_missing(value):
            values[i] = np.nan
        elif isinstance(value, numbers.Integral):  # int, numpy ints, bool
            values[i] = float(int(value))
        elif isinstance(value, numbers.Real):
            values[i] = float(value)
            kind = "float"
        else:
            raise TypeError(
                f"variable {name!r}, time step {i}: {value!r} is not a number"
            )
    return values, kind


def to_column(values, name):
    """One variable as (float64 1-D array with NaN for missing values, kind),
    kind being "int" for whole-number dtypes and "float" for floating ones."""
    np = _numpy()
    array = np.asarray(values)
    if array.ndim != 1:
        raise ValueError(
            f"variable {name!r} has shape {array.shape}: "
            "a variable must be one-dimensional"
        )
    kind = array.dtype.kind
    if kind == "O":
        return _object_column(array, name)
    if kind in "iub":
        return array.astype(np.float64), "int"
    if kind == "f":
        return array.astype(np.float64), "float"
    raise TypeError(
        f"variable {name!r} has dtype {array.dtype}: "
        "its values must be integers or floating-point numbers"
    )


# ---------------------------------------------------------------------------
# Data forms


def _series_values(series):
    """A pandas Series' values; extension dtypes (Int64, boolean, Float64)
    as objects, their missing values as pandas' NA."""
    dtype = series.dtype
    if not isinstance(dtype, _numpy().dtype):
        return series.to_numpy(dtype=object)
    return series.to_numpy()


def _is_data_frame(data):
    pandas = sys.modules.get("pandas")
    return pandas is not None and isinstance(data, pandas.DataFrame)


def _variables(data):
    """(names, value arrays, named) of a sweep's data."""
    if _is_data_frame(data):
        names = [str(c) for c in data.columns]
        values = [_series_values(data.iloc[:, j]) for j in range(data.shape[1])]
        return names, values, True
    if isinstance(data, Mapping):
        return [str(k) for k in data.keys()], list(data.values()), True
    array = _numpy().asarray(data)
    if array.ndim != 2:
        raise ValueError(
            f"data has shape {array.shape}: give a 2-D array shaped (time "
            "steps, variables), a pandas DataFrame or a dict of name -> 1-D "
            "array (for one pair, use quorvane.infer)"
        )
    names = [str(j) for j in range(array.shape[1])]
    return names, [array[:, j] for j in range(array.shape[1])], False


def _check_names(names, count):
    if isinstance(names, str) or not all(isinstance(n, str) for n in names):
        raise TypeError("names must be a sequence of strings")
    names = list(names)
    if len(names) != count:
        raise ValueError(f"{len(names)} names for {count} variables")
    seen = set()
    for n in names:
        if n in seen:
            raise ValueError(f"names: {n!r} is given twice")
        seen.add(n)
    return names


# ---------------------------------------------------------------------------
# Readings


def _thresholds(value, what):
    np = _numpy()
    if isinstance(value, np.ndarray):
        value = value.tolist()
    if isinstance(value, numbers.Real) and not isinstance(value, bool):
        return [float(value)]
    try:
        return [check_real(what, t) for t in value]
    except TypeError:
        raise TypeError(f"{what} must be a list of numbers") from None


def _partitions(partition, names):
    """(per variable its thresholds or None, whether they were given per
    variable): from one list for every variable, a list of lists (None for
    none) or a dict name -> list."""
    if partition is None:
        return [None] * len(names), False
    if isinstance(partition, Mapping):
        unknown = [k for k in partition if k not in names]
        if unknown:
            raise ValueError(f"partition names {unknown[0]!r}, not a variable")
        return [
            _thresholds(partition[n], f"partition for {n!r}")
            if n in partition
            else None
            for n in names
        ], True
    np = _numpy()
    if isinstance(partition, np.ndarray):
        partition = partition.tolist()
    if isinstance(partition, numbers.Real) or all(
        isinstance(t, numbers.Real) for t in partition
    ):
        return [_thresholds(partition, "partition")] * len(names), False
    partition = list(partition)
    if len(partition) != len(names):
        raise ValueError(
            f"partition holds {len(partition)} lists for {len(names)} variables"
        )
    return [
        None if p is None else _thresholds(p, f"partition for {n!r}")
        for n, p in zip(names, partition)
    ], True


def _readings(names, kinds, symbolic, partition, bins):
    """Per variable ("symbols", "partition" or "bins", its thresholds), and
    the number of bins (0: none)."""
    if symbolic is not None:
        symbolic = check_bool("symbolic", symbolic)
    if bins is not None:
        bins = check_int("bins", bins, low=2, high=_core.SYMBOL_LIMIT)
    if partition is not None and bins is not None:
        raise ValueError("give partition or bins, not both")
    if symbolic and (partition is not None or bins is not None):
        raise ValueError(
            "symbolic=True reads whole numbers as symbols: partition and bins "
            "do not apply"
        )
    partitions, per_variable = _partitions(partition, names)
    readings = []
    for name, kind, thresholds in zip(names, kinds, partitions):
        if symbolic or (symbolic is None and kind == "int"):
            # A common partition applies to the continuous variables only; one
            # given for this variable itself cannot be meant so.
            if thresholds is not None and per_variable:
                raise ValueError(
                    f"partition for {name!r}: the variable holds integers, "
                    "read as symbols; pass symbolic=False to quantize it"
                )
            readings.append(("symbols", []))
        elif thresholds is not None:
            readings.append(("partition", thresholds))
        elif bins is not None:
            readings.append(("bins", []))
        else:
            raise ValueError(
                f"variable {name!r} holds floating-point values: give "
                "partition (thresholds to quantize at) or bins (a number of "
                "quantile bins), or symbolic=True if they are whole numbers"
            )
    return readings, bins or 0


def _make(names, values, named, symbolic, partition, bins):
    columns, kinds = [], []
    for name, v in zip(names, values):
        column, kind = to_column(v, name)
        columns.append(column)
        kinds.append(kind)
    readings, bins = _readings(names, kinds, symbolic, partition, bins)
    return _core.make_data(
        columns,
        names,
        named,
        [r for r, _ in readings],
        [t for _, t in readings],
        bins,
    )


def read_data(data, names, symbolic, partition, bins):
    """The core data set of a sweep's `data`."""
    found, values, named = _variables(data)
    if not values:
        raise ValueError("data holds no variable")
    if names is not None:
        found, named = _check_names(names, len(values)), True
    elif named:
        found = _check_names(found, len(values))
    return _make(found, values, named, symbolic, partition, bins)


def read_pair(source, target, symbolic, partition, bins):
    """The core data set of one pair: variables "source" and "target"."""
    return _make(
        ["source", "target"], [source, target], True, symbolic, partition, bins
    )
