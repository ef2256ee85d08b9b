#!/usr/bin/env python3
"""The release archive as a user gets it. scripts/package_release.sh packs this build tree; the
archive is named by the project's version and holds one folder with exactly the two stripped
programs, the README and a SHA-256 list that matches them, and the programs carry the same version
in their version block. scripts/release.sh, run again in a build folder of its own, builds the same
archive byte for byte, and none of the diagnostics are in it. Unpacked into a Wine prefix of its own
that nothing has used before, mevtool.exe answers a real command, plays a script and records moves
over Pelagon's dialog, and Pelagon.exe shows its main dialog and quits."""

import hashlib
import os
import re
import shutil
import struct
import subprocess
import tempfile
import zipfile

import harness
import session as wine_session
from harness import E2ETestCase, HarnessError
from test_mevtool_record_e2e import visible_captions, without_echoes

REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
PACKAGE_COMMAND = os.path.join(REPO, "scripts", "package_release.sh")
RELEASE_COMMAND = os.path.join(REPO, "scripts", "release.sh")
TOOLCHAIN = os.path.join(REPO, "cmake", "mingw-w64-x86_64.cmake")
PROGRAMS = ["Pelagon.exe", "mevtool.exe"]
OBJDUMP = "x86_64-w64-mingw32-objdump"

# What only the diagnostic build (diagnostics/) puts into a stripped program: the files it writes
# (as UTF-16 paths), words of its lines, and the functions only it calls or looks up.
DIAGNOSTIC_TEXTS = ["pelagon-stops.txt", "pelagon-hook-timing.txt", "handles_in_list=", "gdi_in_table=",
                    "frequency %lld", "NtQuerySystemInformation", "GetGuiResources", "GetProcessHandleCount",
                    "GetProcessMemoryInfo"]
# Its own functions, by name in the symbols of a program not yet stripped.
DIAGNOSTIC_FUNCTIONS = ["MarkStopStep", "WriteStopLog", "HookTimingStart", "HookTimingReport",
                        "GdiObjectsInTable", "HandlesInSystemList"]

# A script of five events with known figures: one move, a left and a right click, the box from
# (100, 20) to (500, 210), 350 ms long, its longest pause 210 ms before event 4.
SMALL_SCRIPT = [(0, 100, 200, 0), (40, 110, 210, 2), (90, 110, 210, 4), (300, 500, 20, 8), (350, 500, 20, 16)]
SMALL_SCRIPT_PATH = r"C:\My scripts\two clicks.mev"
SMALL_SCRIPT_INFO = SMALL_SCRIPT_PATH + """: 1 script
script 1
  events         5
  duration       350 ms
  moves          1
  left clicks    1
  right clicks   1
  bounding box   x 100 to 500, y 20 to 210
  longest pause  210 ms, before event 4
""" + SMALL_SCRIPT_PATH + """: no findings
"""

RECORDED_PATH = r"C:\My scripts\recorded.mev"

MAIN_DIALOG_TEXTS = ["Record new Mouse script", "Selected Script", "Random Script", "Save", "Load", "Quit"]


def project_version():
    """The version as CMakeLists.txt writes it, the one place it is kept."""
    with open(os.path.join(REPO, "CMakeLists.txt")) as handle:
        match = re.search(r"project\(\s*Pelagon\s+VERSION\s+([0-9.]+)", handle.read())
    if not match:
        raise HarnessError("CMakeLists.txt names no project version")
    return match.group(1)


def four_parts(version):
    parts = [int(p) for p in version.split(".")]
    return parts + [0] * (4 - len(parts))


def version_block(data):
    """(file version, product version) as numbers, and the FileVersion and ProductVersion strings,
    of an executable's version resource."""
    fixed = data.find(struct.pack("<I", 0xFEEF04BD))
    if fixed < 0:
        raise HarnessError("no fixed version information in the executable")
    file_ms, file_ls, product_ms, product_ls = struct.unpack_from("<4I", data, fixed + 8)

    def words(most, least):
        return [most >> 16, most & 0xFFFF, least >> 16, least & 0xFFFF]

    def string_value(key):
        at = data.find((key + "\0").encode("utf-16-le"))
        if at < 0:
            raise HarnessError("no %s string in the version block" % key)
        at += 2 * (len(key) + 1)
        while data[at:at + 2] == b"\0\0":  # the padding to the value's 32-bit boundary
            at += 2
        end = at
        while data[end:end + 2] != b"\0\0":
            end += 2
        return data[at:end].decode("utf-16-le")

    return (words(file_ms, file_ls), words(product_ms, product_ls), string_value("FileVersion"),
            string_value("ProductVersion"))


def coff_symbols(data):
    """(pointer to the symbol table, number of symbols) from an executable's COFF header."""
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    if data[pe:pe + 4] != b"PE\0\0":
        raise HarnessError("not a PE executable")
    return struct.unpack_from("<II", data, pe + 4 + 8)


def texts_in(data, texts):
    """Those of texts that data holds, as ASCII or as UTF-16."""
    return [t for t in texts if t.encode("ascii") in data or t.encode("utf-16-le") in data]


def archive_differences(first, second):
    """What tells two zip archives apart, member by member: names, contents, times and modes."""
    with zipfile.ZipFile(first) as a, zipfile.ZipFile(second) as b:
        if a.namelist() != b.namelist():
            return ["members %s and %s" % (a.namelist(), b.namelist())]
        found = []
        for x, y in zip(a.infolist(), b.infolist()):
            if a.read(x) != b.read(y):
                found.append("%s: contents" % x.filename)
            for field in ("date_time", "external_attr", "create_system", "extra", "comment"):
                if getattr(x, field) != getattr(y, field):
                    found.append("%s: %s %r and %r" % (x.filename, field, getattr(x, field), getattr(y, field)))
        return found or ["the archives' own headers"]


def section_names(path):
    code, out, err = harness.run_command([OBJDUMP, "-h", path], 60)
    if code != 0:
        raise HarnessError("%s -h %s failed: %s" % (OBJDUMP, path, err.strip()))
    # "  0 .text         0009a5d8  0000000140001000 ..."
    return re.findall(r"^\s*\d+\s+(\S+)\s+[0-9a-f]{8}\s", out, re.M)


class FreshPrefix:
    """A Wine prefix of its own on the session's display, set up by wineboot as a user's first Wine
    start would, and removed again with everything running in it. While in use, the harness's
    helpers (probe, windows, programs) work in it instead of the session's prefix."""

    def __init__(self, folder):
        self.path = tempfile.mkdtemp(prefix=wine_session.PREFIX_NAME_START + "release-")
        self.env_file = os.path.join(folder, "fresh-prefix.env")
        values = dict(harness.session().values)
        values["WINEPREFIX"] = self.path
        wine_session.write_env_file(self.env_file, values)
        self.session = harness.Session(self.env_file)
        self.log = wine_session.StepLog(os.path.join(folder, "fresh-prefix.log"), "w")
        self.saved_session = None

    def boot(self):
        wine_session.run_step(self.log, "wineboot -i", ["wineboot", "-i"], self.session.env, 300)
        wine_session.run_step(self.log, "wait for wineserver", ["wineserver", "-w"], self.session.env, 120)
        # A persistent server from here on, as in the session: otherwise it ends a few seconds after
        # each program and the next one waits for the prefix's services to start again.
        wine_session.run_step(self.log, "start wineserver", ["wineserver", "-p"], self.session.env, 30)

    def drive_c(self, *parts):
        return os.path.join(self.path, "drive_c", *parts)

    def __enter__(self):
        self.saved_session = harness._session
        harness._session = self.session
        return self

    def __exit__(self, *exc):
        try:
            harness.kill_all_programs()
        finally:
            harness._session = self.saved_session

    def remove(self):
        wine_session.stop_wine(self.log, self.path, self.session.env)
        wine_session.remove_prefix(self.log, self.path)


class ReleaseEndToEnd(E2ETestCase):
    def package(self):
        """Packs this build tree; returns the archive's path, the only file written."""
        out = self.path("release")
        code, stdout, stderr = harness.run_command(["bash", PACKAGE_COMMAND, harness.build_dir(), out], 300,
                                                   what="package_release.sh")
        self.assertEqual(code, 0, "package_release.sh failed:\n%s%s" % (stdout, stderr))
        written = sorted(os.listdir(out))
        self.assertEqual(len(written), 1, "package_release.sh wrote %s" % written)
        self.assertEqual(stdout.strip(), os.path.join(out, written[0]))
        return os.path.join(out, written[0])

    def test_archive_holds_the_stripped_programs_readme_and_checksums_under_one_version(self):
        version = project_version()
        folder = "Pelagon-%s-windows-x64" % version
        archive = self.package()
        self.assertEqual(os.path.basename(archive), folder + ".zip")

        with zipfile.ZipFile(archive) as bundle:
            self.assertIsNone(bundle.testzip())
            self.assertEqual(sorted(bundle.namelist()),
                             sorted([folder + "/"] + ["%s/%s" % (folder, name)
                                                      for name in PROGRAMS + ["README.md", "SHA256SUMS"]]))
            contents = {name[len(folder) + 1:]: bundle.read(name) for name in bundle.namelist()
                        if not name.endswith("/")}

        with open(os.path.join(REPO, "README.md"), "rb") as handle:
            self.assertEqual(contents["README.md"], handle.read(), "the README is not the repository's")

        listed = {}
        for line in contents["SHA256SUMS"].decode("ascii").splitlines():
            match = re.fullmatch(r"([0-9a-f]{64})  (\S+)", line)
            self.assertIsNotNone(match, "SHA256SUMS line %r is not sha256sum's form" % line)
            listed[match.group(2)] = match.group(1)
        self.assertEqual(sorted(listed), sorted(PROGRAMS + ["README.md"]))
        for name, digest in listed.items():
            self.assertEqual(hashlib.sha256(contents[name]).hexdigest(), digest, "%s does not match its sum" % name)

        unpacked = self.path("unpacked")
        os.makedirs(unpacked)
        for name in PROGRAMS:
            path = os.path.join(unpacked, name)
            with open(path, "wb") as handle:
                handle.write(contents[name])
            sections = section_names(path)
            self.assertIn(".text", sections, "%s: objdump shows no sections" % name)
            self.assertEqual([s for s in sections if s.startswith(".debug")], [], "%s keeps debug sections" % name)
            self.assertEqual(coff_symbols(contents[name]), (0, 0), "%s keeps its symbol table" % name)

        expected = four_parts(version)
        text = ".".join(map(str, expected))
        self.assertEqual(version_block(contents["Pelagon.exe"]), (expected, expected, text, text),
                         "Pelagon.exe's version block is not the project's version %s" % version)

    def test_release_command_builds_the_same_archive_again_and_without_the_diagnostics(self):
        # The first build is this tree, the one the other tests ran.
        tested = self.package()
        with zipfile.ZipFile(tested) as bundle:
            folder = os.path.splitext(os.path.basename(tested))[0]
            for name in PROGRAMS:
                self.assertEqual(texts_in(bundle.read("%s/%s" % (folder, name)), DIAGNOSTIC_TEXTS), [],
                                 "this tree's %s holds the diagnostics (is it configured with "
                                 "PELAGON_DIAGNOSTICS=ON?); the release is built without them" % name)

        # A second build from nothing, in a folder whose cache asks for the diagnostics, as a
        # benchmark's tree does: release.sh builds without them all the same.
        fresh = tempfile.mkdtemp(prefix="pelagon-release-build-")
        self.addCleanup(shutil.rmtree, fresh, True)
        code, out, err = harness.run_command(["cmake", "-S", REPO, "-B", os.path.join(fresh, "windows"),
                                              "-DCMAKE_TOOLCHAIN_FILE=" + TOOLCHAIN, "-DPELAGON_DIAGNOSTICS=ON"],
                                             300, what="cmake")
        self.assertEqual(code, 0, "configuring %s failed:\n%s%s" % (fresh, out, err))
        # Another umask and time zone than this run's, as another machine has: neither may show.
        env = dict(os.environ, PELAGON_BUILD_DIR=fresh, TZ="America/St_Johns")
        # The zip alone: the .deb has a test of its own in the native tree.
        code, out, err = harness.run_command(["bash", "-c", 'umask 077 && exec bash "$0" zip', RELEASE_COMMAND], 900,
                                             env=env, what="release.sh")
        self.assertEqual(code, 0, "release.sh failed:\n%s%s" % (out[-4000:], err[-4000:]))
        rebuilt = out.strip().splitlines()[-1]
        self.assertEqual(rebuilt, os.path.join(fresh, "release", os.path.basename(tested)))

        for name in PROGRAMS:
            with open(os.path.join(fresh, "windows", name), "rb") as handle:
                self.assertEqual(texts_in(handle.read(), DIAGNOSTIC_FUNCTIONS), [],
                                 "release.sh linked the diagnostics into %s" % name)
        with zipfile.ZipFile(rebuilt) as bundle:
            for name in PROGRAMS:
                self.assertEqual(texts_in(bundle.read("%s/%s" % (folder, name)), DIAGNOSTIC_TEXTS), [],
                                 "release.sh ships the diagnostics in %s" % name)

        with open(tested, "rb") as first, open(rebuilt, "rb") as second:
            same = first.read() == second.read()
        if not same:
            self.fail("the same commit built two different archives (this tree's, and release.sh's, "
                      "RelWithDebInfo without the diagnostics): %s" % "; ".join(archive_differences(tested, rebuilt)))

    def test_unpacked_into_a_fresh_prefix_both_programs_run(self):
        archive = self.package()
        prefix = FreshPrefix(self.artifacts)
        self.addCleanup(prefix.remove)
        prefix.boot()
        with zipfile.ZipFile(archive) as bundle:
            bundle.extractall(prefix.drive_c())
        folder = os.path.splitext(os.path.basename(archive))[0]
        install = "C:\\%s\\" % folder
        os.makedirs(prefix.drive_c("My scripts"))
        with open(prefix.drive_c("My scripts", "two clicks.mev"), "wb") as handle:
            handle.write(harness.mev_bytes([SMALL_SCRIPT]))

        with prefix:
            code, out, err = harness.session().run_wine(install + "mevtool.exe", ["info", SMALL_SCRIPT_PATH],
                                                        timeout=120)
            self.assertEqual((code, err), (0, ""), "mevtool.exe info failed")
            self.assertEqual(out.replace("\r\n", "\n"), SMALL_SCRIPT_INFO)
            # And plays it: the cursor ends at the last event, with no button left down.
            code, out, err = harness.session().run_wine(install + "mevtool.exe", ["play", SMALL_SCRIPT_PATH],
                                                        timeout=120)
            self.assertEqual((code, out, err), (0, "", ""), "mevtool.exe play failed")
            self.assertEqual(harness.cursor(), SMALL_SCRIPT[-1][1:3])
            self.assertEqual(harness.buttons_down(), {"left": False, "right": False})

            program = harness.start_program(install + "Pelagon.exe", name="Pelagon", output_dir=self.artifacts)
            # One probe that waits inside the prefix: the first start of the window system in a new
            # prefix is slow on a loaded machine.
            self.assertIsNotNone(harness.probe("wait-window", harness.MAIN_TITLE, 120000, timeout=150,
                                               allow_failure=True), "Pelagon's main dialog did not show")
            dialog = harness.wait_window(harness.MAIN_TITLE, timeout=30, cls="#32770")
            shown = {c["text"].replace("&", "") for c in harness.children(dialog) if c["visible"]}
            for text in MAIN_DIALOG_TEXTS:
                self.assertIn(text, shown)
            # The dialog is on the session's display, as an X window of its own.
            code, x_windows, _ = harness.session().run(["xdotool", "search", "--onlyvisible", "--name",
                                                        "^Pelagon$"], 10)
            self.assertEqual(code, 0, "no visible X window named Pelagon on %s" % harness.session().display)
            harness.screenshot(self.path("fresh-prefix.png"))

            # mevtool.exe records there: Wine's hooks see X input over a window of its own. Its caption
            # runs unmanaged, as in the session: with no window manager on this display, Wine gives a
            # managed caption the foreground, hidden as it is at first, and the keys then reach nothing.
            code, _, err = harness.session().run_wine(
                "reg", ["add", r"HKCU\Software\Wine\AppDefaults\mevtool.exe\X11 Driver", "/v", "Managed", "/d", "N",
                        "/f"], timeout=120)
            self.assertEqual(code, 0, "cannot leave mevtool.exe unmanaged: %s" % err)
            left, top, right, bottom = dialog["rect"]
            rest, points = (left + 5, top + 5), [(left + 20, bottom - 10), (right - 20, bottom - 10)]
            harness.move_to(*rest)
            recorder = harness.start_program(install + "mevtool.exe", ["record", RECORDED_PATH], name="mevtool-record",
                                             output_dir=self.artifacts)
            harness.wait_until(lambda: visible_captions(recorder.pid), 60, "the caption of mevtool.exe record")
            for point in points:
                harness.move_to(*point)
            harness.key("Escape")
            self.assertEqual((recorder.wait(60), recorder.stdout(), recorder.stderr()), (0, "", ""),
                             "mevtool.exe record failed")
            recorded = harness.read_mev(prefix.drive_c("My scripts", "recorded.mev"))
            self.assertEqual([[(e[3], e[1], e[2]) for e in without_echoes(script, rest)] for script in recorded],
                             [[(0, x, y) for x, y in points]], "mevtool.exe recorded other events")
            harness.click_control(dialog, text="Quit")
            self.assertEqual(program.wait(30), 0)
            self.assertIsNotNone(harness.probe("wait-gone", harness.MAIN_TITLE, 30000, timeout=120,
                                               allow_failure=True), "Pelagon's main dialog stayed after Quit")


if __name__ == "__main__":
    harness.main()
