"""Running inside the interpreter: Ctrl-C stops a sweep between runs, other
Python threads run while inferences do, the progress bar goes to standard
error and nothing goes to standard output."""

import contextlib
import io
import os
import signal
import tempfile
import threading
import time
import unittest

import quorvane

from support import binary_data

# Runs of 3000 binary symbols: a sweep of 10 variables over 50 delays makes
# 4500 of them, far more than a test waits for.
LONG = dict(data=binary_data(10, 3000, seed=3), delays=(1, 50))


class InterruptTest(unittest.TestCase):
    def test_ctrl_c_raises_keyboard_interrupt_after_the_runs_in_progress(self):
        # A sweep of observed runs, and one of 4 observed runs and 3996
        # surrogate runs (the signal comes among the surrogate runs).
        cases = [
            (dict(data=LONG["data"], delays=LONG["delays"]), 1.0),
            (dict(data=LONG["data"][:, :2], delays=(1, 2), surrogates=999,
                  surrogate_mode="full"), 2.0),
        ]
        for kwargs, after in cases:
            with self.subTest(surrogates=kwargs.get("surrogates", 0)):
                self.assert_interrupted(kwargs, after)

    def assert_interrupted(self, kwargs, after):
        signalled = []

        def interrupt():
            signalled.append(time.monotonic())
            os.kill(os.getpid(), signal.SIGINT)

        timer = threading.Timer(after, interrupt)
        timer.start()
        try:
            with self.assertRaises(KeyboardInterrupt):
                quorvane.sweep(seed=1, **kwargs)
        finally:
            timer.cancel()
        waited = time.monotonic() - signalled[0]
        # The runs in progress finish (one run takes well under a second);
        # the whole sweep would take minutes.
        self.assertLess(waited, 20.0)
        # Nothing is left running or half-set: the next sweep works.
        result = quorvane.sweep(binary_data(2, 200, seed=1), delays=1, num=1,
                                surrogates=3, seed=1)
        self.assertEqual([r["status"] for r in result.rows], ["ok", "ok"])
        self.assertEqual(len(result.network["pairs"]), 2)

    def test_other_threads_run_while_inferences_do(self):
        ticks = []
        stop = threading.Event()

        def tick():
            while not stop.is_set():
                ticks.append(time.monotonic())
                time.sleep(0.001)

        ticker = threading.Thread(target=tick)
        ticker.start()
        try:
            start = time.monotonic()
            quorvane.sweep(binary_data(3, 2000, seed=2), delays=(1, 3), num=3,
                           seed=2)
            end = time.monotonic()
        finally:
            stop.set()
            ticker.join()
        during = [start] + [t for t in ticks if start < t < end] + [end]
        longest = max(b - a for a, b in zip(during, during[1:]))
        # Holding the GIL would stop the ticker for the whole sweep.
        self.assertLess(longest, (end - start) / 2)


class ConsoleTest(unittest.TestCase):
    def test_progress_bar_on_standard_error_only_when_asked(self):
        data = binary_data(2, 300, seed=5)
        for progress in (True, False):
            with self.subTest(progress=progress):
                err = io.StringIO()
                with contextlib.redirect_stderr(err):
                    quorvane.sweep(data, delays=(1, 2), num=1, progress=progress)
                if progress:
                    self.assertIn("100 %", err.getvalue())
                    self.assertTrue(err.getvalue().endswith("\n"))
                else:
                    self.assertEqual(err.getvalue(), "")

    def test_nothing_goes_to_standard_output(self):
        # Tiny variables make the inference complain (on standard error).
        data = {"a": [0, 1, 0, 1, 1, 0], "b": [1], "c": [0, 0, 1]}
        with tempfile.TemporaryFile() as out:
            saved = os.dup(1)
            os.dup2(out.fileno(), 1)
            try:
                with contextlib.redirect_stderr(io.StringIO()):
                    quorvane.sweep(data, delays=(1, 3), num=1, progress=True)
                    quorvane.infer(data["a"], data["c"], 2, num=1)
            finally:
                os.dup2(saved, 1)
                os.close(saved)
            out.seek(0)
            self.assertEqual(out.read(), b"")


if __name__ == "__main__":
    unittest.main()
