#!/usr/bin/env python3
"""The document checker on a small repository of its own: each case is a
document and whether the checker must accept it, so a checker that stops
seeing a renamed symbol or a removed file fails here."""

import pathlib
import subprocess
import sys
import tempfile
import unittest

CHECKER = pathlib.Path(__file__).with_name("check_doc_paths.py")

FILES = {
    "src/app/run.cpp": "Status on_setup(Shell& shell) {}\nvoid later_start_arrived() {}\n",
    "src/app/tray.hpp": 'inline constexpr const char kOpenText[] = "Открыть Tamo";\n',
    "src/framework/app_host.cpp": "void App::on_ipc_request(Request r) {}\n",
    "src/framework/platform.hpp": "class Platform {\n    Status post(Task t);\n};\n",
    "src/app/access_table.cpp": '"plugin:notification|notify",\n',
}

CASES = [
    # (what, document, accepted)
    ("a symbol in its file", "`on_setup` in `src/app/run.cpp`", True),
    ("a renamed symbol", "`on_start` in `src/app/run.cpp`", False),
    ("a symbol only as part of a longer name", "`setup` in `src/app/run.cpp`", False),
    ("a list, all there", "`on_setup`, `later_start_arrived` and `Status` in `src/app/run.cpp`", True),
    ("a list, one renamed", "`on_setup`, `later_start_gone` and `Status` in `src/app/run.cpp`", False),
    ("a qualified name", "`App::on_ipc_request` in `src/framework/app_host.cpp`", True),
    ("a qualified name, class renamed", "`Host::on_ipc_request` in `src/framework/app_host.cpp`", False),
    ("a member named with its class", "`Platform::post` in `src/framework/platform.hpp`", True),
    ("a call with parentheses", "`on_setup()` in `src/app/run.cpp`", True),
    ("a text as written", "`Открыть Tamo` in `src/app/tray.hpp`", True),
    ("a text changed", "`Открыть приложение` in `src/app/tray.hpp`", False),
    ("a command name", "`plugin:notification|notify` in `src/app/access_table.cpp`", True),
    ("a symbol in a folder", "`kOpenText` in `src/app/`", True),
    ("a symbol in a pattern", "`kOpenText` in `src/app/*.hpp`", True),
    ("a symbol in the wrong file", "`kOpenText` in `src/app/run.cpp`", False),
    ("words between make no claim", "`kOpenText`, shown by `on_setup` in `src/app/run.cpp`", True),
    ("one list after another", "`on_setup` in `src/app/run.cpp`, `kOpenText` in `src/app/tray.hpp`", True),
    ("one list after another, wrong", "`kOpenText` in `src/app/run.cpp`, `on_setup` in `src/app/tray.hpp`",
     False),
    ("a missing file", "`on_setup` in `src/app/start.cpp`", False),
    ("a bare file name", "`run.cpp` and `tray.hpp`", True),
    ("a bare file name that is gone", "`run.cpp` and `start.cpp`", False),
    ("a build output is not a repository path", "`src/app/run.cpp`, then `build/gtk-ci/bin/tamo`", True),
    ("a missing path", "`src/app/run.cpp` and `src/app/gone/`", False),
    ("names no path", "nothing here", False),
]


class CheckerTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.tmp = tempfile.TemporaryDirectory()
        cls.root = pathlib.Path(cls.tmp.name)
        for name, text in FILES.items():
            path = cls.root / name
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_text(text, encoding="utf-8")

    @classmethod
    def tearDownClass(cls):
        cls.tmp.cleanup()

    def test_cases(self):
        for what, document, accepted in CASES:
            with self.subTest(what):
                (self.root / "DOC.md").write_text(document + "\n", encoding="utf-8")
                run = subprocess.run([sys.executable, str(CHECKER), "--source-dir", str(self.root), "DOC.md"],
                                     capture_output=True, text=True)
                self.assertEqual(run.returncode == 0, accepted, run.stdout + run.stderr)

    def test_the_failure_names_symbol_and_file(self):
        (self.root / "DOC.md").write_text("`on_start` in `src/app/run.cpp`\n", encoding="utf-8")
        run = subprocess.run([sys.executable, str(CHECKER), "--source-dir", str(self.root), "DOC.md"],
                             capture_output=True, text=True)
        self.assertIn("`on_start` is not in `src/app/run.cpp`", run.stdout)


if __name__ == "__main__":
    unittest.main()
