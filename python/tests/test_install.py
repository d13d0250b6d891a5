"""`cmake --install` puts an importable package into the Python's
site-packages below the install prefix: the package's sources and the
compiled core, nothing else."""

import os
import pathlib
import subprocess
import sys
import tempfile
import unittest

from support import SOURCE_DIR

BUILD_DIR = os.environ.get("QUORVANE_BUILD_DIR")
CMAKE = os.environ.get("CMAKE_COMMAND", "cmake")


@unittest.skipUnless(BUILD_DIR, "QUORVANE_BUILD_DIR not set (run under CTest)")
class InstallTest(unittest.TestCase):
    def test_installed_package_imports_and_runs(self):
        with tempfile.TemporaryDirectory() as prefix:
            done = subprocess.run(
                [CMAKE, "--install", BUILD_DIR, "--prefix", prefix],
                capture_output=True, text=True, timeout=300,
            )
            self.assertEqual(done.returncode, 0, done.stderr)
            inits = list(pathlib.Path(prefix).rglob("quorvane/__init__.py"))
            self.assertEqual(len(inits), 1, inits)
            package = inits[0].parent
            self.assertIn("-packages", str(package))  # site- or dist-packages
            sources = sorted(
                p.name for p in (SOURCE_DIR / "python" / "quorvane").glob("*.py")
            )
            installed = sorted(p.name for p in package.iterdir())
            self.assertEqual(
                [n for n in installed if n.endswith(".py")], sources
            )
            self.assertEqual(
                len([n for n in installed if n.startswith("_core.")]), 1,
                installed,
            )
            # A fresh interpreter that sees only the installed package.
            env = {k: v for k, v in os.environ.items() if k != "PYTHONPATH"}
            env["PYTHONPATH"] = str(package.parent)
            script = (
                "import quorvane\n"
                "r = quorvane.sweep([[0, 1], [1, 0], [0, 0], [1, 1]] * 50,"
                " delays=1, num=1, seed=1)\n"
                "print(quorvane.__file__)\n"
                "print(quorvane.__version__)\n"
                "print(len(r.rows))\n"
            )
            done = subprocess.run(
                [sys.executable, "-c", script], env=env, cwd=prefix,
                capture_output=True, text=True, timeout=300,
            )
            self.assertEqual(done.returncode, 0, done.stderr)
            where, version, rows = done.stdout.split()
            self.assertEqual(pathlib.Path(where), package / "__init__.py")
            import quorvane

            self.assertEqual(version, quorvane.__version__)
            self.assertEqual(rows, "2")


if __name__ == "__main__":
    unittest.main()
