#!/usr/bin/env python3
"""mevtool's Debian package as a user gets it. scripts/package_deb.sh, the step scripts/release.sh
runs, packs the native build tree given on the command line twice, under two umasks, into folders
of this test's own; the two packages must be the same bytes. Unpacked with dpkg-deb -x, the program
answers, its manual page (rendered by man -l) and its bash and zsh completions hold every verb and each
verb's options exactly as the program's own help lists them, Depends names the package of every
library the program needs, and cmake --install puts the same files under a prefix. And the README's
short mevtool section gives a synopsis line for every verb the program has.

    test_mevtool_deb.py NATIVE_BUILD_DIR [unittest options]"""

import gzip
import io
import os
import re
import shutil
import subprocess
import sys
import tarfile
import tempfile
import unittest

REPO = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
PACKAGE_COMMAND = os.path.join(REPO, "scripts", "package_deb.sh")
BUILD = None

# What the package holds besides its folders, and the one file that runs.
PACKAGE_FILES = [
    "usr/bin/mevtool",
    "usr/share/bash-completion/completions/mevtool",
    "usr/share/doc/mevtool/changelog.gz",
    "usr/share/doc/mevtool/copyright",
    "usr/share/man/man1/mevtool.1.gz",
    "usr/share/zsh/vendor-completions/_mevtool",
]
PROGRAM = "usr/bin/mevtool"


def project_version():
    with open(os.path.join(REPO, "CMakeLists.txt")) as handle:
        return re.search(r"project\(\s*Pelagon\s+VERSION\s+([0-9.]+)", handle.read()).group(1)


def run(command, **options):
    return subprocess.run(command, check=True, capture_output=True, text=True, **options).stdout


def build_package(out, umask):
    previous = os.umask(umask)
    try:
        path = run([PACKAGE_COMMAND, BUILD, out]).strip().splitlines()[-1]
    finally:
        os.umask(previous)
    return path


def help_verbs(program):
    """The verbs the program's own page lists under "Verbs:"."""
    page = run([program, "help"])
    listing = page.split("\nVerbs:\n", 1)[1].split("\n\n", 1)[0]
    return [line.split()[0] for line in listing.splitlines() if re.match(r"  \S", line)]


def option_names(label):
    """"-o, --output OUT" -> ["-o", "--output"]: the names a row of options starts with."""
    names = []
    for word in label.split():
        word = word.rstrip(",")
        if not re.fullmatch(r"--?[A-Za-z][\w-]*", word):
            break
        names.append(word)
    return names


def help_options(program, verb):
    """The option names VERB --help lists, and each row's description by its first name."""
    page = run([program, verb, "--help"])
    rows = page.split("\nOptions:\n", 1)[1].split("\n\n", 1)[0]
    options = {}
    last = None
    for line in rows.splitlines():
        if re.match(r"  -", line):
            names = option_names(line)
            last = names[0]
            for name in names:
                options[name] = line[20:].strip() if len(line) > 20 else ""
        elif last is not None:
            options[last] += " " + line.strip()
    return options


def man_sections(page_path):
    """The rendered manual page: the verbs' headings and, by verb, the option names of its rows."""
    environment = dict(os.environ, MANWIDTH="1000", MAN_KEEP_FORMATTING="", LC_ALL="C.UTF-8")
    text = run(["man", "-l", page_path], env=environment)
    text = re.sub(r".\x08", "", text)
    verbs_part = text.split("\nVERBS\n", 1)[1]
    verbs_part = re.split(r"\n[A-Z][A-Z .]+\n", verbs_part, 1)[0]
    sections = {}
    current = None
    for line in verbs_part.splitlines():
        heading = re.fullmatch(r"   (\S.*)", line)
        if heading:
            current = sections.setdefault(heading.group(1), set())
        elif current is not None and re.match(r"       -", line):
            current.update(option_names(line[7:]))
    return text, sections


def complete(completion, words, cwd):
    """What the bash completion offers for the last of `words`."""
    script = ('source "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); _mevtool; '
              'printf "%s\\n" "${COMPREPLY[@]}"')
    out = run(["bash", "-c", script, "complete", completion] + words, cwd=cwd)
    return sorted(line for line in out.splitlines() if line)


def zsh_options(completion):
    """By verb, the option names zsh's completion gives _arguments: its 'NAME[description]' specs."""
    with open(completion) as handle:
        text = handle.read()
    options = {}
    for verb, block in re.findall(r"\n    ([a-z]+)\)\n(.*?)\n        ;;", text, re.S):
        options[verb] = set(re.findall(r"'(--?[A-Za-z][\w-]*)\[", block))
    return options


def depends_names(control):
    field = re.search(r"^Depends: (.*)$", control, re.M).group(1)
    names = set()
    for alternatives in field.split(","):
        for choice in alternatives.split("|"):
            names.add(choice.split("(")[0].strip())
    return names


def owning_package(path):
    """The package dpkg says holds `path`, trying the path as the loader names it and as it is
    after /lib became a link to /usr/lib."""
    candidates = [path, os.path.realpath(path)]
    if path.startswith("/lib"):
        candidates.append("/usr" + path)
    for candidate in candidates:
        found = subprocess.run(["dpkg", "-S", candidate], capture_output=True, text=True)
        if found.returncode == 0:
            return found.stdout.split(":")[0].strip()
    raise AssertionError("no package holds " + path)


class DebianPackage(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix="mevtool-deb-")
        cls.package = build_package(os.path.join(cls.folder, "first"), 0o022)
        cls.again = build_package(os.path.join(cls.folder, "second"), 0o077)
        cls.unpacked = os.path.join(cls.folder, "unpacked")
        run(["dpkg-deb", "-x", cls.package, cls.unpacked])
        cls.program = os.path.join(cls.unpacked, PROGRAM)
        cls.control = run(["dpkg-deb", "-f", cls.package])
        cls.verbs = help_verbs(cls.program)

    @classmethod
    def tearDownClass(cls):
        shutil.rmtree(cls.folder, ignore_errors=True)

    def path(self, relative):
        return os.path.join(self.unpacked, relative)

    def test_the_same_tree_gives_the_same_package_byte_for_byte(self):
        with open(self.package, "rb") as first, open(self.again, "rb") as second:
            self.assertEqual(first.read(), second.read())

    def test_the_package_is_named_and_described_by_its_version_and_architecture(self):
        version = project_version()
        architecture = run(["dpkg", "--print-architecture"]).strip()
        self.assertEqual(os.path.basename(self.package), "mevtool_%s_%s.deb" % (version, architecture))
        self.assertIn("\nVersion: %s\n" % version, "\n" + self.control)
        self.assertIn("\nArchitecture: %s\n" % architecture, "\n" + self.control)
        self.assertIn("\nPackage: mevtool\n", "\n" + self.control)

    def test_its_files_are_owned_by_root_with_fixed_modes_and_the_last_commits_time(self):
        epoch = int(os.environ.get("SOURCE_DATE_EPOCH") or run(["git", "-C", REPO, "log", "-1", "--format=%ct"]))
        members = subprocess.run(["dpkg-deb", "--fsys-tarfile", self.package], check=True, capture_output=True).stdout
        files = []
        with tarfile.open(fileobj=io.BytesIO(members)) as archive:
            for member in archive.getmembers():
                name = member.name[2:] if member.name.startswith("./") else member.name
                self.assertEqual((member.uid, member.gid, member.uname, member.gname), (0, 0, "root", "root"), name)
                self.assertEqual(member.mtime, epoch, name)
                if member.isdir():
                    self.assertEqual(member.mode, 0o755, name)
                else:
                    files.append(name)
                    self.assertEqual(member.mode, 0o755 if name == PROGRAM else 0o644, name)
        self.assertEqual(sorted(files), PACKAGE_FILES)

    def test_the_unpacked_program_is_stripped_and_answers(self):
        self.assertEqual(run([self.program, "--version"]), "mevtool %s\n" % project_version())
        sections = run(["readelf", "-S", "-W", self.program])
        self.assertNotIn(".symtab", sections)
        self.assertNotIn(".debug_info", sections)
        for verb in ["info", "check", "export", "import", "play"]:
            self.assertIn(verb, self.verbs)
            self.assertTrue(run([self.program, "help", verb]).startswith("Usage: mevtool " + verb + " "))

    def test_each_verbs_options_are_the_same_in_its_help_its_manual_section_and_the_completion(self):
        text, sections = man_sections(self.path("usr/share/man/man1/mevtool.1.gz"))
        self.assertIn("mevtool - ", text)
        completion = self.path("usr/share/bash-completion/completions/mevtool")
        zsh_completion = self.path("usr/share/zsh/vendor-completions/_mevtool")
        run(["zsh", "-n", zsh_completion])
        zsh = zsh_options(zsh_completion)
        self.assertEqual(set(zsh), set(self.verbs + ["help"]))
        for verb in self.verbs:
            with self.subTest(verb=verb):
                listed = set(help_options(self.program, verb))
                self.assertIn("--help", listed)
                self.assertIn(verb, sections, "the manual page has no section for " + verb)
                self.assertEqual(sections[verb], listed)
                self.assertEqual(set(complete(completion, ["mevtool", verb, "-"], self.folder)), listed)
                self.assertEqual(zsh[verb], listed)
        # The program's own options, and no section for a verb it lacks.
        self.assertEqual(set(sections) - set(self.verbs), {"The program's own options"})
        self.assertEqual(sections["The program's own options"], {"-h", "--help", "--version"})
        for section in ["SYNOPSIS", "DESCRIPTION", "EXIT STATUS", "THE .MEV FORMAT", "THE TEXT FORM", "EXAMPLES"]:
            self.assertIn("\n" + section + "\n", text)

    def test_the_completion_offers_the_verbs_the_forms_and_files_where_a_file_goes(self):
        completion = self.path("usr/share/bash-completion/completions/mevtool")
        work = os.path.join(self.folder, "work")
        os.makedirs(work, exist_ok=True)
        open(os.path.join(work, "two clicks.mev"), "wb").close()
        self.assertEqual(complete(completion, ["mevtool", ""], work),
                         sorted(self.verbs + ["help", "-h", "--help", "--version"]))
        self.assertEqual(complete(completion, ["mevtool", "ex"], work), ["export"])
        self.assertEqual(complete(completion, ["mevtool", "help", "pl"], work), ["play", "plot"])
        self.assertEqual(complete(completion, ["mevtool", "export", "--sc"], work), ["--script"])
        for verb in ["export", "import"]:
            with self.subTest(verb=verb):
                described = help_options(self.program, verb)["--format"].split(";")[0]
                forms = re.split(r", | or ", described)
                self.assertEqual(complete(completion, ["mevtool", verb, "--format", ""], work), sorted(forms))
        self.assertEqual(complete(completion, ["mevtool", "show", "tw"], work), ["two clicks.mev"])
        self.assertEqual(complete(completion, ["mevtool", "export", "a.mev", "-o", "tw"], work), ["two clicks.mev"])
        self.assertEqual(complete(completion, ["mevtool", "export", "a.mev", "--script", ""], work), [])

    def test_depends_names_the_package_of_every_library_the_program_needs(self):
        needed = re.findall(r"^\s*NEEDED\s+(\S+)", run(["objdump", "-p", self.program]), re.M)
        self.assertIn("libX11.so.6", needed)
        resolved = dict(re.findall(r"^\s*(\S+) => (\S+)", run(["ldd", self.program]), re.M))
        depends = depends_names(self.control)
        for library in needed:
            with self.subTest(library=library):
                self.assertIn(library, resolved)
                self.assertIn(owning_package(resolved[library]), depends)

    def test_compressed_files_carry_no_name_or_time_and_are_packed_tightest(self):
        for name in PACKAGE_FILES:
            if not name.endswith(".gz"):
                continue
            with self.subTest(name=name), open(self.path(name), "rb") as handle:
                header = handle.read(10)
                self.assertEqual(header[:3], b"\x1f\x8b\x08")
                self.assertEqual(header[3] & 0x08, 0, "the file's name is stored")
                self.assertEqual(header[4:8], b"\0\0\0\0", "a time is stored")
                self.assertEqual(header[8], 2, "not packed with -9")

    def test_the_copyright_is_machine_readable_and_the_changelog_names_this_version(self):
        with open(self.path("usr/share/doc/mevtool/copyright")) as handle:
            copyright_text = handle.read()
        self.assertTrue(copyright_text.startswith(
            "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n"))
        self.assertRegex(copyright_text, r"\nFiles: \*\nCopyright: .+\nLicense: \S+\n")
        with gzip.open(self.path("usr/share/doc/mevtool/changelog.gz"), "rt") as handle:
            changelog = handle.read()
        self.assertTrue(changelog.startswith("mevtool (%s) " % project_version()), changelog[:60])
        self.assertRegex(changelog, r"\n -- .+ <.+@.+>  \w{3}, \d\d \w{3} \d{4} \d\d:\d\d:\d\d [+-]\d{4}\n")

    def test_cmake_install_puts_the_same_files_under_a_prefix(self):
        prefix = os.path.join(self.folder, "prefix")
        run(["cmake", "--install", BUILD, "--prefix", prefix])
        installed = sorted(os.path.relpath(os.path.join(folder, name), prefix)
                           for folder, _dirs, names in os.walk(prefix) for name in names)
        self.assertEqual(installed, [name[len("usr/"):] for name in PACKAGE_FILES])
        for name in PACKAGE_FILES:
            if name == PROGRAM:
                continue
            with open(self.path(name), "rb") as packed, open(os.path.join(prefix, name[len("usr/"):]), "rb") as put:
                self.assertEqual(packed.read(), put.read(), name)
        self.assertTrue(os.access(os.path.join(prefix, "bin", "mevtool"), os.X_OK))


class ReadmeSynopsis(unittest.TestCase):
    def test_the_readme_gives_the_synopsis_of_every_verb_the_program_has(self):
        with open(os.path.join(REPO, "README.md")) as handle:
            readme = handle.read()
        section = readme.split("\n## mevtool\n", 1)[1].split("\n## ", 1)[0]
        # A synopsis line names its arguments in capitals (FILE, IN), which the examples beside them do not.
        synopsis = re.findall(r"^    mevtool (\w+) [A-Z]", section, re.M)
        verbs = help_verbs(os.path.join(BUILD, "mevtool", "mevtool"))
        self.assertIn("play", verbs)
        self.assertEqual(set(verbs) - set(synopsis), set(), "verbs without a synopsis line in README.md")


if __name__ == "__main__":
    BUILD = os.path.abspath(sys.argv.pop(1))
    unittest.main()
