"""Reading the data forms: arrays, DataFrames and dicts; the dtype rules;
missing values; partitions and quantile bins; and every refusal, with the
keyword or variable it names."""

import unittest
import warnings

import numpy as np
import pandas as pd
import quorvane
from quorvane import _data

from support import binary_data

NAN = np.nan


def read(data, names=None, symbolic=None, partition=None, bins=None):
    return _data.read_data(data, names, symbolic, partition, bins)


def symbols(data_set):
    """Each variable's symbols as a list, None where a value is missing."""
    return [
        [None if np.isnan(x) else int(x) for x in data_set.symbols(v)]
        for v in range(len(data_set.names))
    ]


class DataFormTest(unittest.TestCase):
    def test_array_frame_and_dict_give_the_same_variables(self):
        x = np.array([[0, 1], [1, 1], [2, 0], [1, 0]])
        by_array = read(x)
        by_frame = read(pd.DataFrame(x, columns=["a", "b"]))
        by_dict = read({"a": x[:, 0], "b": list(x[:, 1])})
        want = [[0, 1, 2, 1], [1, 1, 0, 0]]
        for form in (by_array, by_frame, by_dict):
            self.assertEqual(symbols(form), want)
        # Names: the indices for a bare array, else the columns or keys.
        self.assertEqual((by_array.names, by_array.named), (["0", "1"], False))
        self.assertEqual((by_frame.names, by_frame.named), (["a", "b"], True))
        self.assertEqual(by_dict.names, ["a", "b"])
        self.assertEqual(read(x, names=["p", "q"]).names, ["p", "q"])

    def test_dict_variables_may_differ_in_length(self):
        data = read({"long": [0, 1, 0, 1, 1], "short": [1, 0]})
        self.assertEqual(data.lengths, [5, 2])

    def test_mixed_frame_reads_each_column_by_its_dtype(self):
        frame = pd.DataFrame({"count": [0, 3, 1], "level": [0.2, 0.9, 0.6]})
        data = read(frame, partition=[0.5])
        self.assertEqual(symbols(data), [[0, 3, 1], [0, 1, 1]])
        # Only the quantized variable has thresholds.
        self.assertEqual(data.thresholds, [[], [0.5]])

    def test_refused_shapes_and_names(self):
        cases = [
            (dict(data=np.zeros(5, dtype=int)), ValueError, "2-D array"),
            (dict(data=np.zeros((2, 2, 2), dtype=int)), ValueError, "2-D"),
            (dict(data=np.zeros((4, 0), dtype=int)), ValueError, "no variable"),
            (dict(data={"a": [[0, 1]]}), ValueError, "one-dimensional"),
            (dict(data=np.zeros((4, 2), dtype=int), names=["a"]), ValueError,
             "1 names for 2 variables"),
            (dict(data=np.zeros((4, 2), dtype=int), names=["a", "a"]),
             ValueError, "'a' is given twice"),
            (dict(data=np.zeros((4, 2), dtype=int), names="ab"), TypeError,
             "names"),
        ]
        for kwargs, error, text in cases:
            with self.subTest(kwargs=kwargs):
                with self.assertRaisesRegex(error, text):
                    quorvane.sweep(**kwargs)


class DtypeRuleTest(unittest.TestCase):
    def test_readings_by_dtype_and_symbolic(self):
        cases = [
            # values, keywords, symbols
            (np.array([2, 0, 1]), {}, [2, 0, 1]),
            (np.array([True, False]), {}, [1, 0]),
            (np.array([3, 0], dtype=np.uint8), {}, [3, 0]),
            (np.array([1.0, 0.0, 2.0]), dict(symbolic=True), [1, 0, 2]),
            (np.array([0, 5, 9]), dict(symbolic=False, partition=[4.5]),
             [0, 1, 1]),
            (np.array([0.1, 0.5, 0.7]), dict(partition=[0.5]), [0, 1, 1]),
            (np.array([0.1, 0.5, 0.7]), dict(partition=[0.2, 0.6]), [0, 1, 2]),
            (np.array([-np.inf, np.inf]), dict(partition=[0.0]), [0, 1]),
            (np.array([1, 0, 1], dtype=object), {}, [1, 0, 1]),
            (np.array([0.25, 1, 0.75], dtype=object), dict(partition=0.5),
             [0, 1, 1]),
        ]
        for values, kwargs, want in cases:
            with self.subTest(values=values, kwargs=kwargs):
                data = read({"x": values}, **kwargs)
                self.assertEqual(symbols(data), [want])

    def test_refusals_name_the_variable_and_the_way_out(self):
        floats = {"level": np.array([0.1, 0.2])}
        ints = {"count": np.array([1, 2])}
        cases = [
            (floats, {}, ValueError, r"'level' holds floating-point values: "
             r"give partition .* or bins"),
            (floats, dict(symbolic=False), ValueError, "partition .* or bins"),
            ({"x": np.array([1.0, 2.5])}, dict(symbolic=True), ValueError,
             r"'x', time step 1: 2.5 is not a symbol"),
            ({"x": np.array([3, -1])}, {}, ValueError,
             r"'x', time step 1: -1 is not a symbol"),
            ({"x": np.array(["a", "b"])}, {}, TypeError, "'x' has dtype"),
            ({"x": np.array([1j, 2j])}, {}, TypeError, "'x' has dtype"),
            ({"x": np.array(["2024-01-01"], dtype="datetime64[D]")}, {},
             TypeError, "'x' has dtype"),
            ({"x": np.array([1, "a"], dtype=object)}, {}, TypeError,
             r"'x', time step 1: 'a' is not a number"),
            (floats, dict(partition=[0.5], bins=3), ValueError,
             "partition or bins, not both"),
            (ints, dict(symbolic=True, bins=3), ValueError, "do not apply"),
            (floats, dict(bins=1), ValueError, "bins 1: must be from 2"),
            (floats, dict(bins=2.5), TypeError, "bins must be an integer"),
            (floats, dict(bins=True), TypeError, "bins must be an integer"),
            (floats, dict(partition=[0.6, 0.4]), ValueError,
             "0.6 and 0.4 are not in ascending order"),
            (floats, dict(partition=[NAN]), ValueError, "nan is not finite"),
            (floats, dict(partition=[]), ValueError, "at least one threshold"),
            (floats, dict(partition=["low"]), TypeError, "list of numbers"),
            (floats, dict(partition={"depth": [0.5]}), ValueError,
             "'depth', not a variable"),
            (ints, dict(partition={"count": [1.5]}), ValueError,
             "'count': the variable holds integers.*symbolic=False"),
            (floats, dict(partition=[[0.5], [0.5]]), ValueError,
             "2 lists for 1 variables"),
            (floats, dict(symbolic="yes"), TypeError, "symbolic must be True"),
        ]
        for data, kwargs, error, text in cases:
            with self.subTest(data=data, kwargs=kwargs):
                with self.assertRaisesRegex(error, text):
                    read(data, **kwargs)

    def test_partition_per_variable_by_name_or_position(self):
        data = {"a": [0.2, 0.8], "b": [2.0, 8.0]}
        want = [[0, 1], [0, 1]]
        self.assertEqual(symbols(read(data, partition={"a": 0.5, "b": [5]})), want)
        self.assertEqual(symbols(read(data, partition=[[0.5], [5.0]])), want)
        # A variable left out of a per-variable partition needs bins.
        with self.assertRaisesRegex(ValueError, "'b' holds floating-point"):
            read(data, partition={"a": [0.5]})

    def test_symbols_too_large_for_a_run_are_refused(self):
        data = {"x": np.array([0, 4096] * 20), "y": np.array([0, 1] * 20)}
        with self.assertRaisesRegex(ValueError, "symbols must be below 4096"):
            quorvane.sweep(data, delays=1)


class QuantileBinsTest(unittest.TestCase):
    def test_thresholds_at_the_quantiles(self):
        cases = [
            # values, bins, thresholds
            (list(range(1, 13)), 3, [5, 9]),  # x(4) and x(8) of 12
            (list(range(1, 13)), 4, [4, 7, 10]),
            (list(range(10, 0, -1)), 2, [6]),  # sorted first: x(5) of 1..10
            ([1, 1, 1, 1, 2, 2], 3, [1, 2]),  # x(2) = 1, x(4) = 2
            ([5, 5, 5, 5], 3, [5]),  # equal thresholds merged
            ([1, 2], 4, [2]),  # fewer values than bins: the last one
            ([0.5, NAN, 0.1, NAN, 0.9, 0.3], 2, [0.5]),  # x(2) of 4 values
        ]
        for values, bins, want in cases:
            with self.subTest(values=values, bins=bins):
                data = read({"x": np.array(values, dtype=float)}, bins=bins)
                self.assertEqual(data.thresholds, [want])

    def test_a_value_on_a_threshold_falls_into_the_upper_bin(self):
        data = read({"x": np.arange(1.0, 13.0)}, bins=3)
        self.assertEqual(symbols(data), [[0] * 4 + [1] * 4 + [2] * 4])

    def test_each_variable_gets_its_own_thresholds(self):
        data = read({"a": np.arange(4.0), "b": np.arange(4.0) * 100}, bins=2)
        self.assertEqual(data.thresholds, [[2.0], [200.0]])
        self.assertEqual(symbols(data), [[0, 0, 1, 1], [0, 0, 1, 1]])


class MissingValueTest(unittest.TestCase):
    def test_missing_values_keep_their_time_step(self):
        cases = [
            ({"x": [0.1, 0.9, NAN, 0.7, 0.2]}, dict(partition=0.5),
             [0, 1, None, 1, 0]),
            ({"x": np.array([1, None, 0, 1], dtype=object)}, {},
             [1, None, 0, 1]),
            ({"x": np.array([1.0, NAN, 0.0])}, dict(symbolic=True),
             [1, None, 0]),
            (pd.DataFrame({"x": pd.array([1, None, 2], dtype="Int64")}), {},
             [1, None, 2]),
            (pd.DataFrame({"x": [0.2, None, 0.8]}), dict(bins=2),
             [0, None, 1]),
        ]
        for data, kwargs, want in cases:
            with self.subTest(data=data, kwargs=kwargs):
                self.assertEqual(symbols(read(data, **kwargs)), [want])

    def test_sweep_over_missing_values_keeps_time_steps_aligned(self):
        # y(t) = x(t - 1) with NaN scattered over both: each run cuts its
        # pair at them, so x still explains y at delay 1 and the length is
        # the number of time steps where both hold a value.
        x = binary_data(1, 600, seed=3)[:, 0].astype(float)
        y = np.concatenate([[0.0], x[:-1]])
        x[[17, 300, 301]] = NAN
        y[[90, 450]] = NAN
        frame = pd.DataFrame({"x": x, "y": y})
        result = quorvane.sweep(frame, symbolic=True, delays=1, num=2, seed=1)
        rows = {(r["source"], r["target"]): r for r in result.rows}
        self.assertEqual(rows["x", "y"]["status"], "ok")
        self.assertGreater(rows["x", "y"]["gamma"], 0.9)
        self.assertLess(rows["y", "x"]["gamma"], 0.1)
        self.assertEqual(rows["x", "y"]["length"], 595)

    def test_a_variable_outside_the_selection_may_have_gaps(self):
        frame = pd.DataFrame(binary_data(3, 200, seed=2), columns=["a", "b", "c"])
        frame = frame.astype(float)
        frame.loc[3, "c"] = NAN
        with warnings.catch_warnings():
            warnings.simplefilter("error")
            result = quorvane.sweep(
                frame, symbolic=True, key="0:1", delays=1, num=2, seed=1
            )
        self.assertEqual([r["status"] for r in result.rows], ["ok"])


class SettingTest(unittest.TestCase):
    def test_refused_settings_name_the_keyword(self):
        data = np.zeros((20, 2), dtype=int)
        cases = [
            (dict(num=0), ValueError, "num 0: must be from 1"),
            (dict(num=1000001), ValueError, "num 1000001: must be from 1 to 1000000"),
            (dict(num=2.0), TypeError, "num must be an integer"),
            (dict(eps=0), ValueError, "eps 0: must be a positive number"),
            (dict(eps="0.1"), TypeError, "eps must be a number"),
            (dict(evaldepth=-1), ValueError, "evaldepth -1"),
            (dict(seed=-1), ValueError, "seed -1"),
            (dict(seed=2**32), ValueError, "seed 4294967296"),
            (dict(threads=0), ValueError, "threads 0"),
            (dict(delays=(3, 1)), ValueError, "delays 3 to 1"),
            (dict(delays=(1, 2, 3)), ValueError, "a .first, last. pair"),
            (dict(delays=range(1, 9, 2)), ValueError, "step 1"),
            (dict(delays=-1), ValueError, "first delay -1"),
            (dict(delays=(1, 2000000)), ValueError, "more than 1000000 delays"),
            (dict(key="7 : 8"), ValueError, "selects no .source, target. pair"),
            (dict(key=3), TypeError, "key must be a string"),
            (dict(include_self=1), TypeError, "include_self"),
            (dict(select="fast"), ValueError, "select 'fast'"),
            (dict(surrogate_mode="some"), ValueError, "surrogate_mode 'some'"),
            (dict(fdr=1.0), ValueError, "fdr 1: must be above 0 and below 1"),
            (dict(progress="no"), TypeError, "progress"),
            (dict(select="best"), ValueError, "select 'best'"),
        ]
        for kwargs, error, text in cases:
            with self.subTest(kwargs=kwargs):
                with self.assertRaisesRegex(error, text):
                    quorvane.sweep(data, **kwargs)

    def test_surrogates_the_data_cannot_give_are_refused(self):
        # 200 values tested up to delay 10: shifts 20 to 180, 161 of them.
        data = binary_data(2, 200, seed=3)
        cases = [
            (dict(surrogates=162), ValueError,
             r"^surrogates: 162 surrogates need as many distinct shifts of each "
             r"source, but source 0 \(200 symbols, delays up to 10 with target "
             r"1\) has 161 \(shifts 20 to 180\); at most 161 surrogates can "
             r"be run$"),
            (dict(surrogates=-1), ValueError, "surrogates -1: must be from 0"),
            (dict(surrogates=9.0), TypeError, "surrogates must be an integer"),
            (dict(surrogates=9, surrogate_mode=None), TypeError,
             "surrogate_mode must be a string"),
            (dict(surrogates=9, fdr=0), ValueError, "fdr 0: must be above 0"),
        ]
        for kwargs, error, text in cases:
            with self.subTest(kwargs=kwargs):
                with self.assertRaisesRegex(error, text):
                    quorvane.sweep(data, delays=(1, 10), num=1, **kwargs)

if __name__ == "__main__":
    unittest.main()
