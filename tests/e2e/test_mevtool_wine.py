#!/usr/bin/env python3
"""mevtool.exe under Wine on a folder and files with non-ASCII names: it takes the wide command
line, reads and writes through those paths, and prints UTF-8 text."""

import os
import re

import harness
from harness import E2ETestCase

# Negative coordinates, an empty script, an action that only moves and times across the wrap.
SCRIPTS = [
    [(0, -100, 50, 0), (15, -100, 50, 2), (30, -100, 50, 4)],
    [],
    [(2147483647, 1, 1, 3), (-2147483648, 2, 2, 0)],
]
SHOWN = ("script 1\n"
         "0 -100 50 move\n"
         "15 -100 50 left-down\n"
         "30 -100 50 left-up\n"
         "script 2\n"
         "script 3\n"
         "2147483647 1 1 3\n"
         "-2147483648 2 2 move\n")


def mevtool_exe():
    return os.path.join(harness.build_dir(), "mevtool.exe")


class MevtoolUnderWine(E2ETestCase):
    def setUp(self):
        super().setUp()
        self.folder = os.path.join(self.artifacts, "Pr\u00fcfung")
        os.makedirs(self.folder)
        self.input = os.path.join(self.folder, "\u00e4.mev")
        with open(self.input, "wb") as handle:
            handle.write(harness.mev_bytes(SCRIPTS))

    def mevtool(self, *args):
        return harness.session().run_wine(mevtool_exe(), list(args), timeout=60)

    def test_show_export_and_import_through_non_ascii_paths(self):
        code, out, err = self.mevtool("show", harness.windows_path(self.input))
        self.assertEqual((code, out, err.strip()), (0, SHOWN, ""))

        text = os.path.join(self.folder, "\u00f6 text.txt")
        code, out, err = self.mevtool("export", harness.windows_path(self.input), "--format", "text",
                                      "-o", harness.windows_path(text))
        self.assertEqual((code, out, err.strip()), (0, "", ""))
        with open(text, "rb") as handle:
            self.assertEqual(handle.read(), SHOWN.encode("ascii"))

        rebuilt = os.path.join(self.folder, "neu \u00fc\u00df.mev")
        code, out, err = self.mevtool("import", harness.windows_path(text), "--format", "text",
                                      "-o", harness.windows_path(rebuilt))
        self.assertEqual((code, out, err.strip()), (0, "", ""))
        with open(rebuilt, "rb") as handle:
            self.assertEqual(handle.read(), harness.mev_bytes(SCRIPTS))
        self.assertEqual(sorted(os.listdir(self.folder)),
                         sorted(["\u00e4.mev", "\u00f6 text.txt", "neu \u00fc\u00df.mev"]))

    def test_messages_name_non_ascii_paths_in_utf8(self):
        # The path comes back in the output, so a lost character shows.
        path = harness.windows_path(self.input)
        code, out, _ = self.mevtool("check", path)
        self.assertEqual(code, 1)
        self.assertEqual(out, path + ": script 3, event 1: action 3 is not a button flag (2, 4, 8 or 16); "
                         "playback only moves the cursor\n" + path + ": 1 finding\n")

        missing = harness.windows_path(os.path.join(self.folder, "fehlt \u00df.mev"))
        code, out, err = self.mevtool("show", missing)
        self.assertEqual((code, out), (2, ""))
        # The system's reason follows on the same line, without the full stop that ends its own text.
        self.assertRegex(err, "^" + re.escape("cannot open " + missing + ": ") + r"[^\r\n]*[^.\s]\r?\n$")

        # The same file by another spelling is still the input.
        other = harness.windows_path(self.folder) + "\\.\\\u00e4.mev"
        code, out, err = self.mevtool("export", path, "--format", "csv", "-o", other)
        self.assertEqual((code, out), (2, ""))
        self.assertEqual(err.strip(), other + " is an input file; give --in-place to replace it")
        with open(self.input, "rb") as handle:
            self.assertEqual(handle.read(), harness.mev_bytes(SCRIPTS))
        self.assertEqual(os.listdir(self.folder), ["\u00e4.mev"])


if __name__ == "__main__":
    harness.main()
