"""What a sweep and an inference give back: the rows and their DataFrame,
the network, the models and the JSON documents, skipped and failed runs
included."""

import json
import os
import subprocess
import sys
import textwrap
import unittest
import warnings

import numpy as np
import quorvane

from support import binary_data

# The columns of the command's table, in its order.
COLUMNS = [
    "source", "target", "source_index", "target_index", "delay", "gamma",
    "p_value", "mrgeps", "annerr", "states", "length", "status",
]


def small_sweep():
    """Three named variables, one of them too short for the last delay."""
    x = binary_data(2, 300, seed=4)
    data = {"alpha": x[:, 0], "beta": x[:, 1], "tiny": x[:12, 0]}
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always")
        result = quorvane.sweep(data, delays=(12, 14), num=2, seed=9)
    return result, [str(w.message) for w in caught]


class SweepResultTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.result, cls.warnings = small_sweep()

    def test_rows_cover_every_pair_and_delay_in_order(self):
        rows = self.result.rows
        self.assertEqual(
            [(r["source_index"], r["target_index"], r["delay"]) for r in rows],
            [(s, t, d) for s in range(3) for t in range(3) if s != t
             for d in (12, 13, 14)],
        )
        self.assertEqual(list(rows[0]), COLUMNS)
        names = self.result.variables
        for r in rows:
            self.assertEqual(r["source"], names[r["source_index"]])
            self.assertEqual(r["target"], names[r["target_index"]])
            self.assertIsNone(r["p_value"])  # no surrogates
            if r["status"] == "ok":
                self.assertTrue(0 <= r["gamma"] <= 1)
                self.assertGreaterEqual(r["states"], 1)
                # The target shifted by the delay against the source.
                target = 300 if r["target"] != "tiny" else 12
                want = min(300 if r["source"] != "tiny" else 12,
                           target - (r["delay"] - 1))
                self.assertEqual(r["length"], want)

    def test_delays_beyond_a_target_are_skipped_rows_and_a_warning(self):
        skipped = [r for r in self.result.rows if r["status"] == "skipped"]
        # tiny holds 12 values: delays up to 13 fit, 14 does not.
        self.assertEqual(
            sorted((r["source"], r["target"], r["delay"]) for r in skipped),
            [("alpha", "tiny", 14), ("beta", "tiny", 14)],
        )
        for r in skipped:
            self.assertEqual(
                (r["gamma"], r["mrgeps"], r["states"], r["length"]),
                (None, None, None, 0),
            )
        self.assertIn("target 'tiny' has 12 values: delays 14 to 14 skipped",
                      self.warnings)
        self.assertTrue(any("'tiny' has only 12 values" in w for w in self.warnings))

    def test_a_data_frame_out(self):
        frame = self.result.to_pandas()
        self.assertEqual(list(frame.columns), COLUMNS)
        self.assertEqual(len(frame), len(self.result.rows))
        self.assertEqual(frame["gamma"].dtype, np.float64)
        self.assertEqual(str(frame["states"].dtype), "Int64")
        self.assertEqual(frame["delay"].dtype, np.int64)
        skipped = frame["status"] == "skipped"
        self.assertTrue(frame.loc[skipped, "gamma"].isna().all())
        self.assertTrue(frame["p_value"].isna().all())
        ok = frame[frame["status"] == "ok"]
        rows = [r for r in self.result.rows if r["status"] == "ok"]
        np.testing.assert_array_equal(ok["gamma"], [r["gamma"] for r in rows])
        # Sorting by gamma, as a user would, names the strongest pair.
        best = frame.sort_values("gamma", ascending=False).iloc[0]
        self.assertEqual(best["gamma"], max(r["gamma"] for r in rows))

    def test_network_holds_each_pairs_largest_gamma(self):
        net = self.result.network
        names = net["variables"]
        self.assertEqual(names, ["alpha", "beta", "tiny"])
        self.assertEqual(net["delays"], [12, 14])
        for key in ("gamma", "delay", "p_value", "q_value", "link"):
            self.assertEqual(net[key].shape, (3, 3), key)
        rows = self.result.rows
        for s in range(3):
            self.assertTrue(np.isnan(net["gamma"][s, s]))  # not selected
            for t in range(3):
                if s == t:
                    continue
                ok = [r for r in rows if (r["source_index"], r["target_index"])
                      == (s, t) and r["status"] == "ok"]
                best = max(r["gamma"] for r in ok)
                first = min(r["delay"] for r in ok if r["gamma"] == best)
                self.assertEqual(net["gamma"][s, t], best)
                self.assertEqual(net["delay"][s, t], first)
        self.assertFalse(net["link"].any())  # no test was made
        self.assertTrue(np.isnan(net["p_value"]).all())
        pair = next(p for p in net["pairs"] if p["target"] == "tiny")
        self.assertEqual(len(pair["gammas"]), 3)
        self.assertIsNone(pair["gammas"][2])
        self.assertIsNone(pair["link"])

    def test_network_document_is_json(self):
        doc = json.loads(self.result.to_json())
        self.assertEqual(doc["variables"], ["alpha", "beta", "tiny"])
        self.assertEqual(len(doc["pairs"]), 6)
        self.assertEqual(doc["settings"]["seed"], 9)
        self.assertEqual(doc["settings"]["repetitions"], 2)
        self.assertEqual(doc["settings"]["surrogates"], 0)
        self.assertNotIn("quantization", doc)  # symbols, not quantized
        net = self.result.network
        for s in range(3):
            for t in range(3):
                g = doc["matrices"]["gamma"][s][t]
                if g is None:
                    self.assertTrue(np.isnan(net["gamma"][s, t]))
                else:
                    self.assertEqual(g, net["gamma"][s, t])

    def test_model_by_name_or_index(self):
        by_name = self.result.model("alpha", "beta", 13)
        by_index = self.result.model(0, 1, 13)
        row = next(r for r in self.result.rows
                   if (r["source"], r["target"], r["delay"]) == ("alpha", "beta", 13))
        for m in (by_name, by_index):
            self.assertEqual(
                (m.gamma, m.mrgeps, m.annerr, m.states, m.delay, m.length),
                (row["gamma"], row["mrgeps"], row["annerr"], row["states"], 13,
                 row["length"]),
            )
        self.assertIsInstance(by_name, quorvane.Result)

    def test_model_lookups_that_fail(self):
        cases = [
            (("alpha", "alpha", 12), KeyError, "the pair was not selected"),
            (("alpha", "beta", 11), KeyError, "the delays were 12 to 14"),
            (("alpha", "tiny", 14), KeyError, "skipped"),
            (("gamma", "beta", 12), ValueError, "'gamma' is not a variable"),
            ((0, 3, 12), ValueError, "target 3"),
            ((0.0, 1, 12), TypeError, "source must be an integer"),
        ]
        for args, error, text in cases:
            with self.subTest(args=args):
                with self.assertRaisesRegex(error, text):
                    self.result.model(*args)


class ResultTest(unittest.TestCase):
    def test_model_tables_and_json(self):
        x = binary_data(1, 500, seed=6)[:, 0]
        y = np.roll(x, 1)  # y follows x one step later
        m = quorvane.infer(x, y, 1, num=2, seed=3)
        self.assertGreater(m.gamma, 0.9)
        self.assertEqual(m.states, len(m.aut))
        self.assertEqual(sorted(m.aut), sorted(m.pit))
        for state, moves in m.aut.items():
            self.assertLessEqual(set(moves), {0, 1})  # source symbols
            for nxt in moves.values():
                self.assertTrue(nxt == -1 or nxt in m.aut)
        for p in m.pit.values():
            self.assertEqual(len(p), 2)  # target symbols
            self.assertAlmostEqual(sum(p), 1.0, places=6)
        doc = json.loads(m.to_json())
        self.assertEqual(sorted(doc), ["aut", "delay", "gamma", "pit", "src", "tgt"])
        self.assertEqual(
            (doc["src"], doc["tgt"], doc["delay"]), ("source", "target", 1)
        )
        self.assertEqual(doc["gamma"], m.gamma)
        self.assertEqual(m.length, 500)
        self.assertIn("gamma=", repr(m))

    def test_infer_pairs_sequences_of_different_lengths(self):
        x = [0, 1] * 40
        m = quorvane.infer(x, x[:50], 3, num=1, seed=1)
        self.assertEqual(m.length, 48)
        with self.assertRaisesRegex(
            ValueError, "delay 52: the target has only 50 values, so the "
            "largest delay is 51"):
            quorvane.infer(x, x[:50], 52)

    def test_same_seed_same_numbers_whatever_the_threads(self):
        data = binary_data(3, 400, seed=8)
        one = quorvane.sweep(data, delays=(1, 2), num=2, seed=4, threads=1)
        two = quorvane.sweep(data, delays=(1, 2), num=2, seed=4, threads=2)
        self.assertEqual(one.rows, two.rows)


class FailedRunTest(unittest.TestCase):
    def test_a_failed_run_is_a_row_a_warning_and_no_model(self):
        # The failure is injected through the environment, read once per
        # process: run it in one of its own.
        script = textwrap.dedent("""
            import json, warnings
            import numpy as np, quorvane
            x = np.random.default_rng(1).integers(0, 2, size=(200, 2))
            with warnings.catch_warnings(record=True) as caught:
                warnings.simplefilter("always")
                result = quorvane.sweep(x, delays=(1, 2), num=1, seed=1)
            try:
                result.model(1, 0, 2)
                lookup = "found"
            except KeyError as e:
                lookup = str(e)
            print(json.dumps({"rows": result.rows, "lookup": lookup,
                              "warnings": [str(w.message) for w in caught],
                              "network": json.loads(result.to_json())}))
        """)
        env = dict(os.environ, QUORVANE_FAIL_TASK="1:0:2")
        done = subprocess.run([sys.executable, "-c", script], env=env,
                              capture_output=True, text=True, timeout=300)
        self.assertEqual(done.returncode, 0, done.stderr)
        out = json.loads(done.stdout)
        status = {(r["source_index"], r["target_index"], r["delay"]): r["status"]
                  for r in out["rows"]}
        self.assertEqual(status, {(0, 1, 1): "ok", (0, 1, 2): "ok",
                                  (1, 0, 1): "ok", (1, 0, 2): "failed"})
        failed = next(r for r in out["rows"] if r["status"] == "failed")
        self.assertIsNone(failed["gamma"])
        self.assertIn("failure injected", out["lookup"])
        self.assertEqual(out["warnings"], [
            "run (source '1', target '0', delay 2) failed: failure injected "
            "by QUORVANE_FAIL_TASK"])
        pair = next(p for p in out["network"]["pairs"] if p["source_index"] == 1)
        self.assertIsNone(pair["gammas"][1])
        self.assertEqual(pair["best_delay"], 1)

    def test_a_failed_surrogate_run_counts_as_reaching_and_is_warned_of(self):
        script = textwrap.dedent("""
            import json, warnings
            import numpy as np, quorvane
            x = np.random.default_rng(2).integers(0, 2, size=(200, 2))
            with warnings.catch_warnings(record=True) as caught:
                warnings.simplefilter("always")
                result = quorvane.sweep(x, delays=(1, 2), num=1, seed=1,
                                        surrogates=3)
            print(json.dumps({"rows": result.rows,
                              "warnings": [str(w.message) for w in caught],
                              "pairs": result.network["pairs"]}))
        """)
        env = dict(os.environ, QUORVANE_FAIL_TASK="0:1:2:2")
        done = subprocess.run([sys.executable, "-c", script], env=env,
                              capture_output=True, text=True, timeout=300)
        self.assertEqual(done.returncode, 0, done.stderr)
        out = json.loads(done.stdout)
        self.assertEqual(out["warnings"], [
            "1 surrogate run failed (first: surrogate 2 of (source '0', "
            "target '1', delay 2): failure injected by QUORVANE_FAIL_TASK); "
            "each counts as reaching its pair's observed gamma"])
        # The observed runs all finished; the failed surrogate reaches the
        # observed gamma of its run and of its pair: at least 2 of 4.
        self.assertEqual({r["status"] for r in out["rows"]}, {"ok"})
        run = next(r for r in out["rows"] if (r["source_index"],
                   r["target_index"], r["delay"]) == (0, 1, 2))
        self.assertGreaterEqual(run["p_value"], 0.5)
        pair = next(p for p in out["pairs"] if p["source_index"] == 0)
        self.assertGreaterEqual(pair["p_value"], 0.5)


if __name__ == "__main__":
    unittest.main()
