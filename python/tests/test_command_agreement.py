"""The module gives the command's numbers for the same data, options and
seed: every run of a seeded sweep against the command's result log and gamma
output, for symbols, a common partition, quantile bins and one inference;
and, with surrogate tests in both modes, the rows and the network against
the command's table and network file."""

import csv
import io
import json
import math
import unittest

import numpy as np
import quorvane

from support import SOURCE_DIR, need_command, run_command, sensors, three_binary

SENSORS = str(SOURCE_DIR / "examples" / "sensors.txt")
SENSOR_NAMES = str(SOURCE_DIR / "examples" / "sensors.names")


def text(x):
    """A number as the command writes it (the stream's default format)."""
    return "nan" if x is None else format(x, "g")


def table_rows(text):
    """The command's CSV table as rows typed as SweepResult.rows types them
    (None for an empty field)."""
    integers = {"source_index", "target_index", "delay", "states", "length"}
    reals = {"gamma", "p_value", "mrgeps", "annerr"}
    rows = []
    for record in csv.DictReader(io.StringIO(text, newline="")):
        row = {}
        for column, field in record.items():
            if column in integers | reals:
                kind = int if column in integers else float
                row[column] = None if field == "" else kind(field)
            else:
                row[column] = field
        rows.append(row)
    return rows


def log_lines(log):
    """The result log as {(src, tgt, delay): (gamma, mrgeps, annerr,
    states)}, as text."""
    out = {}
    for line in log.splitlines():
        src, tgt, delay, gamma, mrgeps, annerr, states = line.split()
        out[(int(src), int(tgt), int(delay))] = (gamma, mrgeps, annerr, states)
    return out


@need_command
class CommandAgreementTest(unittest.TestCase):
    def assert_same_runs(self, result, log, gamma_output):
        """Every finished run of `result` is the log's line for it, no other
        line is in the log, and the gamma output is the rows' gammas."""
        rows = result.rows
        expected = log_lines(log)
        finished = {}
        for r in rows:
            if r["status"] == "ok":
                key = (r["source_index"], r["target_index"], r["delay"])
                finished[key] = tuple(
                    text(r[c]) for c in ("gamma", "mrgeps", "annerr", "states")
                )
        self.assertEqual(finished, expected)
        # One gamma line per selected pair, sources then targets ascending,
        # the gammas of the delays in order: the order of the rows.
        lines = []
        for r in rows:
            if not lines or lines[-1][0] != (r["source_index"], r["target_index"]):
                lines.append(((r["source_index"], r["target_index"]), []))
            lines[-1][1].append(text(r["gamma"]))
        self.assertEqual(
            [" ".join(g) for _, g in lines],
            [line.strip() for line in gamma_output.splitlines()],
        )

    def test_symbols_with_self_pairs(self):
        result = quorvane.sweep(
            three_binary(), delays=(1, 3), include_self=True, seed=7
        )
        out, files = run_command(
            ["-f", str(SOURCE_DIR / "tests/data/three_binary.txt"),
             "-T", "symbolic", "-B", "1", "-E", "3", "-S", "-l", "r.log",
             "-y", "true", "-q", "--seed", "7"])
        self.assertEqual(len(result.rows), 9 * 3)
        self.assert_same_runs(result, files["r.log"], out)

    def test_data_frame_with_a_common_partition(self):
        frame = sensors()
        result = quorvane.sweep(
            frame, partition=0.5, key="0 1 : 1 2", delays=(1, 2), seed=3
        )
        out, files = run_command(
            ["-f", SENSORS, "-N", SENSOR_NAMES, "-p", "0.5", "-k", "0 1 : 1 2",
             "-B", "1", "-E", "2", "-l", "r.log", "-y", "true", "-q",
             "--seed", "3"])
        self.assertEqual(result.variables, list(frame.columns))
        self.assertEqual(
            [(r["source"], r["target"]) for r in result.rows[::2]],
            [("pressure", "flow"), ("pressure", "level"), ("flow", "level")],
        )
        self.assert_same_runs(result, files["r.log"], out)

    def test_bins_quantize_at_each_variables_quantiles(self):
        frame = sensors()
        bins = 3
        result = quorvane.sweep(
            frame, bins=bins, key="0 2 : 1 4", delays=(1, 1), seed=11
        )
        # Threshold j of n sorted values is the value at ceil(j n / K); the
        # command gets the same thresholds through a partition file.
        expected = {}
        for name in frame.columns:
            x = np.sort(frame[name].to_numpy())
            n = len(x)
            expected[name] = sorted({x[-(-j * n // bins)] for j in range(1, bins)})
        self.assertEqual(result.network["quantization"], expected)
        partitions = "".join(
            " ".join(repr(t) for t in expected[name]) + "\n"
            for name in frame.columns
        )
        out, files = run_command(
            ["-f", SENSORS, "-P", "parts.txt", "-k", "0 2 : 1 4", "-d", "1",
             "-l", "r.log", "-y", "true", "-q", "--seed", "11"],
            files={"parts.txt": partitions})
        self.assert_same_runs(result, files["r.log"], out)
        # Three symbols per variable: some run has a three-symbol target.
        model = result.model("pressure", "flow", 1)
        self.assertEqual({len(p) for p in model.pit.values()}, {3})

    def test_surrogate_tests_give_the_commands_table_and_network(self):
        # pressure drives flow and level; temperature is independent of all.
        frame = sensors()
        options = dict(key="0 3 : 1 2", delays=(1, 2), partition=0.5, num=3,
                       fdr=0.25, seed=2)
        args = ["-f", SENSORS, "-N", SENSOR_NAMES, "-k", "0 3 : 1 2", "-B", "1",
                "-E", "2", "-p", "0.5", "--num", "3", "--fdr", "0.25",
                "--seed", "2", "-q", "--table", "t.csv", "--network", "n.json"]
        for mode, surrogates in (("full", 9), ("bound", 19)):
            with self.subTest(mode=mode):
                # Threads do not change a seeded sweep's numbers.
                result = quorvane.sweep(frame, surrogates=surrogates,
                                        surrogate_mode=mode, threads=1,
                                        **options)
                _, files = run_command(
                    args + ["--surrogates", str(surrogates),
                            "--surrogate-mode", mode, "--threads", "2"])
                rows = result.rows
                self.assertEqual(rows, table_rows(files["t.csv"]))
                self.assertEqual(result.to_json(), files["n.json"])

                document = json.loads(files["n.json"])
                net = result.network
                self.assertEqual(net["pairs"], document["pairs"])
                self.assertEqual(net["settings"], document["settings"])
                for name in ("gamma", "delay", "p_value", "q_value", "link"):
                    empty = False if name == "link" else None
                    got = [[empty if (name != "link" and math.isnan(x)) else x
                            for x in row] for row in net[name].tolist()]
                    want = [[empty if x is None else x for x in row]
                            for row in document["matrices"][name]]
                    self.assertEqual(got, want, name)

                # The surrogates ran: every run has a p-value of a test with
                # this many surrogates, and no shifted pressure comes near
                # the gamma of the flow that follows it, a link.
                step = 1 / (surrogates + 1)
                for r in rows:
                    self.assertAlmostEqual(r["p_value"] / step,
                                           round(r["p_value"] / step))
                pair = next(p for p in net["pairs"]
                            if (p["source"], p["target"]) == ("pressure", "flow"))
                self.assertEqual(pair["p_value"], step)
                self.assertTrue(pair["link"])
                self.assertEqual(
                    net["settings"]["surrogate_mode"], mode)
                self.assertEqual(net["settings"]["surrogates"], surrogates)

    def test_infer_is_the_commands_run_of_the_first_two_variables(self):
        frame = sensors()
        model = quorvane.infer(
            frame["pressure"], frame["flow"], 2, partition=0.5, seed=5
        )
        _, files = run_command(
            ["-f", SENSORS, "-p", "0.5", "-k", "0:1", "-d", "2", "-l", "r.log",
             "-q", "--seed", "5"])
        self.assertEqual(
            log_lines(files["r.log"]),
            {(0, 1, 2): tuple(text(x) for x in (
                model.gamma, model.mrgeps, model.annerr, model.states))},
        )
        self.assertEqual(model.delay, 2)
        self.assertEqual(model.length, len(frame) - 1)
        self.assertFalse(math.isnan(model.gamma))


if __name__ == "__main__":
    unittest.main()
