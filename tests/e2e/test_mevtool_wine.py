#!/usr/bin/env python3
"""mevtool.exe under Wine on a folder and files with non-ASCII names: it takes the wide command
line, reads and writes through those paths, and prints UTF-8 text; - is standard input and
output, a .mev passes through them byte for byte, a pipe closed early ends it quietly,
--format comes from a file's extension, and an output that is a device, a folder or a read-only
file is refused as on Linux."""

import os
import re
import subprocess
import tempfile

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

    def mevtool_with(self, *args, input_bytes=None, binary=False):
        return harness.session().run_wine(mevtool_exe(), list(args), timeout=60, input_bytes=input_bytes,
                                          binary=binary)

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
        self.assertEqual(out, path + ": script 2: takes no time (it holds no events), so a loop or repeat of it, "
                         "alone or drawn at random, is refused\n" + path + ": script 3, event 1: action 3 is not a "
                         "button flag (2, 4, 8 or 16); playback only moves the cursor\n" + path + ": 2 findings\n")

        missing = harness.windows_path(os.path.join(self.folder, "fehlt \u00df.mev"))
        code, out, err = self.mevtool("show", missing)
        self.assertEqual((code, out), (2, ""))
        # The system's reason follows on the same line, without the full stop that ends its own text.
        self.assertRegex(err, "^" + re.escape("mevtool show: " + missing + ": cannot open: ") + r"[^\r\n]*[^.\s]\r?\n$")

        # The same file by another spelling is still the input.
        other = harness.windows_path(self.folder) + "\\.\\\u00e4.mev"
        code, out, err = self.mevtool("export", path, "--format", "csv", "-o", other)
        self.assertEqual((code, out), (2, ""))
        self.assertEqual(err.strip(), "mevtool export: " + other + ": this is an input file; give --in-place to replace it")
        with open(self.input, "rb") as handle:
            self.assertEqual(handle.read(), harness.mev_bytes(SCRIPTS))
        self.assertEqual(os.listdir(self.folder), ["\u00e4.mev"])

    def test_outputs_refused_with_the_words_used_on_linux(self):
        # Through the safe write Save uses: a device, a folder and a read-only file are refused
        # before anything is written, and nothing is left beside them.
        path = harness.windows_path(self.input)
        folder = os.path.join(self.folder, "Ordner \u00e4")
        os.makedirs(folder)
        locked = os.path.join(self.folder, "gesperrt \u00f6.txt")
        with open(locked, "wb") as handle:
            handle.write(b"kept")
        os.chmod(locked, 0o444)  # which Wine reports as the read-only attribute
        device = ("not a regular file (a device or a pipe, which the new file would replace); for standard "
                  "output give -o - or leave -o out")
        cases = [
            ("NUL", device),
            # NUL in any folder is the device too.
            (harness.windows_path(os.path.join(self.folder, "NUL")), device),
            (harness.windows_path(folder), "it is a folder"),
            (harness.windows_path(locked), "the file is read-only"),
        ]
        for target, reason in cases:
            with self.subTest(target=target):
                code, out, err = self.mevtool("export", path, "--format", "text", "-o", target)
                self.assertEqual((code, out), (2, ""))
                self.assertEqual(err.strip(), "mevtool export: " + target + ": cannot write: " + reason)
        with open(locked, "rb") as handle:
            self.assertEqual(handle.read(), b"kept")
        self.assertEqual(sorted(os.listdir(self.folder)), sorted(["\u00e4.mev", "Ordner \u00e4", "gesperrt \u00f6.txt"]))
        self.assertEqual(os.listdir(folder), [])

    def test_dash_is_standard_input_and_output(self):
        path = harness.windows_path(self.input)
        code, out, err = self.mevtool_with("show", "-", input_bytes=harness.mev_bytes(SCRIPTS))
        self.assertEqual((code, out, err.strip()), (0, SHOWN, ""))
        code, out, err = self.mevtool_with("info", "-", input_bytes=harness.mev_bytes(SCRIPTS))
        self.assertEqual((code, err.strip()), (0, ""))
        self.assertTrue(out.startswith("standard input: 3 scripts\n"), out)

        # A .mev to standard output byte for byte: no "\r" before a 0x0A, whole after a 0x1A.
        code, out, err = self.mevtool_with("pick", path, "3,1", binary=True)
        self.assertEqual((code, out, err.strip()), (0, harness.mev_bytes([SCRIPTS[2], SCRIPTS[0]]), ""))
        wrapped = [[(10, 26, 10, 0), (13, 10, 26, 0)]]
        code, out, err = self.mevtool_with("import", "-", "--format", "text", "-o", "-", binary=True,
                                           input_bytes=b"10 26 10 move\r\n13 10 26 move\r\n")
        self.assertEqual((code, out, err.strip()), (0, harness.mev_bytes(wrapped), ""))
        code, out, err = self.mevtool_with("show", "-", input_bytes=harness.mev_bytes(wrapped))
        self.assertEqual((code, out, err.strip()), (0, "script 1\n10 26 10 move\n13 10 26 move\n", ""))

        code, out, err = self.mevtool_with("export", path, "--format", "csv")
        self.assertEqual((code, err.strip()), (0, ""))
        self.assertTrue(out.startswith("script,time,x,y,action\n1,0,-100,50,move\n"), out)
        self.assertEqual(os.listdir(self.folder), ["\u00e4.mev"])

    def test_a_pipe_between_two_runs_and_one_closed_early(self):
        path = harness.windows_path(self.input)
        env = harness.session().env
        with tempfile.TemporaryFile() as out, tempfile.TemporaryFile() as err:
            first = subprocess.Popen(["wine", mevtool_exe(), "show", path], env=env, stdin=subprocess.DEVNULL,
                                     stdout=subprocess.PIPE, stderr=err)
            second = subprocess.Popen(["wine", mevtool_exe(), "import", "-", "--format", "text"], env=env,
                                      stdin=first.stdout, stdout=out, stderr=err)
            first.stdout.close()
            self.assertEqual((first.wait(timeout=60), second.wait(timeout=60)), (0, 0))
            out.seek(0)
            err.seek(0)
            self.assertEqual((out.read(), err.read()), (harness.mev_bytes(SCRIPTS), b""))

        # Far more than a pipe holds; the reader takes one line and goes, as head does.
        long_script = [(i, i % 1000, i % 700, 0) for i in range(100000)]
        long_path = os.path.join(self.folder, "long.mev")
        with open(long_path, "wb") as handle:
            handle.write(harness.mev_bytes([long_script]))
        with tempfile.TemporaryFile() as err:
            writer = subprocess.Popen(["wine", mevtool_exe(), "show", harness.windows_path(long_path)], env=env,
                                      stdin=subprocess.DEVNULL, stdout=subprocess.PIPE, stderr=err)
            self.assertEqual(writer.stdout.readline(), b"script 1\n")
            writer.stdout.close()
            code = writer.wait(timeout=60)
            err.seek(0)
            self.assertEqual((code, err.read()), (2, b""))

    def test_the_form_comes_from_the_extension(self):
        path = harness.windows_path(self.input)
        csv = os.path.join(self.folder, "Liste.CSV")
        code, out, err = self.mevtool("export", path, "-o", harness.windows_path(csv))
        self.assertEqual((code, out, err.strip()), (0, "", ""))
        with open(csv, "rb") as handle:
            self.assertTrue(handle.read().startswith(b"script,time,x,y,action\n"))
        rebuilt = os.path.join(self.folder, "wieder.mev")
        code, out, err = self.mevtool("import", harness.windows_path(csv), "-o", harness.windows_path(rebuilt))
        self.assertEqual((code, out, err.strip()), (0, "", ""))
        with open(rebuilt, "rb") as handle:
            self.assertEqual(handle.read(), harness.mev_bytes(SCRIPTS))

        code, out, err = self.mevtool_with("import", "-", input_bytes=SHOWN.encode("ascii"))
        self.assertEqual((code, out), (2, ""))
        self.assertEqual(err.strip(), "mevtool import: give --format text, csv, json or xns: the input is standard "
                         "input, which has no extension to tell the form")
        other = harness.windows_path(os.path.join(self.folder, "out.dat"))
        code, out, err = self.mevtool("export", path, "-o", other)
        self.assertEqual((code, out), (2, ""))
        self.assertEqual(err.strip(), "mevtool export: give --format text, csv, json or xdotool: the extension of " +
                         other + " names no form (.txt, .csv, .json or .sh would)")
        self.assertEqual(sorted(os.listdir(self.folder)), sorted(["\u00e4.mev", "Liste.CSV", "wieder.mev"]))


if __name__ == "__main__":
    harness.main()
