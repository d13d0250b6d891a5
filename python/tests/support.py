"""What the tests of the Python module share: where the source tree and the
built command are, running the command in a scratch directory, and reading
the committed example data."""

import os
import pathlib
import subprocess
import tempfile
import unittest

SOURCE_DIR = pathlib.Path(
    os.environ.get("QUORVANE_SOURCE_DIR", pathlib.Path(__file__).parents[2])
).resolve()
COMMAND = pathlib.Path(
    os.environ.get("QUORVANE_BIN", SOURCE_DIR / "build" / "quorvane")
).resolve()


def need_command(test):
    """Skips `test` when the command is not built (outside CTest)."""
    return unittest.skipUnless(COMMAND.exists(), f"{COMMAND} not built")(test)


def run_command(args, files=None):
    """Runs the command with `args` in a fresh scratch directory (so that no
    configuration file is read), after writing `files` (name -> text) there.
    Returns (stdout, {name: text of each file there afterwards})."""
    with tempfile.TemporaryDirectory() as scratch:
        for name, text in (files or {}).items():
            pathlib.Path(scratch, name).write_text(text)
        done = subprocess.run(
            [str(COMMAND), *args],
            cwd=scratch,
            stdin=subprocess.DEVNULL,
            capture_output=True,
            text=True,
            timeout=600,
        )
        if done.returncode != 0:
            raise AssertionError(
                f"quorvane {' '.join(args)} ended with {done.returncode}:\n"
                f"{done.stderr}"
            )
        out = {p.name: p.read_text() for p in pathlib.Path(scratch).iterdir()}
        return done.stdout, out


def sensors():
    """The shipped example as a DataFrame (time steps x five named sensors),
    read with pandas from its across layout."""
    import pandas

    names = (SOURCE_DIR / "examples" / "sensors.names").read_text().split()
    frame = pandas.read_csv(
        SOURCE_DIR / "examples" / "sensors.txt",
        sep=r"\s+",
        header=None,
        float_precision="round_trip",
    ).T
    frame.columns = names
    return frame


def three_binary():
    """tests/data/three_binary.txt as an integer array (time steps x 3)."""
    import numpy

    path = SOURCE_DIR / "tests" / "data" / "three_binary.txt"
    return numpy.loadtxt(path, dtype=numpy.int64).T


def binary_data(variables, length, seed):
    """Independent fair binary variables, (length x variables), seeded."""
    import numpy

    rng = numpy.random.default_rng(seed)
    return rng.integers(0, 2, size=(length, variables))
