"""The run file: one small JSON file per benchmark run, kept in the repository under bench/runs/,
with when and where the run was made, the load on the machine, the order the replayers played in
and every figure. bench/summaries/summarise_runs.py makes the results page's tables from these files."""

import json
import os
import platform
import subprocess
import time

# The rotations of one order, then those of the same order reversed: every replayer plays at every
# place in runs 0 to 4, again in 5 to 9, and so on, and each comes after each of the others as
# often as before it in every ten.
REPLAYERS = ("pelagon", "xdotool", "mevtool", "cnee", "mevtool.exe")
ORDERS = ([REPLAYERS[i:] + REPLAYERS[:i] for i in range(len(REPLAYERS))] +
          [tuple(reversed(REPLAYERS[i:] + REPLAYERS[:i])) for i in range(len(REPLAYERS))])
PACKAGES = ("wine", "xvfb", "xdotool", "xnee")


def replay_order(run_number):
    return list(ORDERS[run_number % len(ORDERS)])


def parse_order(text):
    """An order given by hand: the replayers, comma-separated, each once."""
    order = [name.strip() for name in text.split(",")]
    if sorted(order) != sorted(REPLAYERS):
        raise ValueError("an order names %s once each, not %r" % (", ".join(REPLAYERS), text))
    return order


# The folders under the runs folder for runs that are not part of the series the results page's
# ranges are drawn from: they take long, and would change those ranges.
LONG_FOLDER = "long"
STOPS_FOLDER = "stops"


def run_file_folder(runs_dir, stops_only=False, with_long_parts=False):
    """Where a run keeps its file: a stops-only run in stops/, a run that adds the stop or long
    measurements to the others in long/, any other run in the runs folder itself."""
    if stops_only:
        return os.path.join(runs_dir, STOPS_FOLDER)
    if with_long_parts:
        return os.path.join(runs_dir, LONG_FOLDER)
    return runs_dir


def run_files(runs_dir):
    if not os.path.isdir(runs_dir):
        return []
    return sorted(os.path.join(runs_dir, name) for name in os.listdir(runs_dir) if name.endswith(".json"))


def next_run_number(runs_dir):
    """Runs already kept, so that the next one takes the next order."""
    return len(run_files(runs_dir))


def _command_output(command, cwd=None, strip=True):
    try:
        out = subprocess.run(command, cwd=cwd, capture_output=True, text=True, timeout=30).stdout
        return out.strip() if strip else out
    except (OSError, subprocess.SubprocessError):
        return None


def machine_facts():
    facts = {"cpus": os.cpu_count(), "kernel": platform.release(), "python": platform.python_version()}
    try:
        with open("/proc/cpuinfo") as handle:
            facts["cpu"] = next((line.split(":", 1)[1].strip() for line in handle if line.startswith("model name")),
                                None)
        with open("/proc/meminfo") as handle:
            facts["memory_kb"] = int(next(line.split()[1] for line in handle if line.startswith("MemTotal")))
        with open("/etc/os-release") as handle:
            facts["os"] = next((line.split("=", 1)[1].strip().strip('"') for line in handle
                                if line.startswith("PRETTY_NAME=")), None)
    except (OSError, StopIteration, ValueError):
        pass
    facts["packages"] = {name: _command_output(["dpkg-query", "-W", "-f", "${Version}", name]) for name in PACKAGES}
    return facts


def source_facts(root):
    """The commit the run was made from, and the files that differed from it then."""
    # Each line is two status letters and a blank before the path, the first one's included.
    changed = _command_output(["git", "status", "--porcelain", "--untracked-files=no"], cwd=root, strip=False)
    return {"commit": _command_output(["git", "rev-parse", "HEAD"], cwd=root),
            "changed_files": None if changed is None else changed_paths(changed)}


def changed_paths(porcelain):
    """The paths of `git status --porcelain` lines; a rename ("old -> new") is named by where the
    file is now."""
    return [line[3:].split(" -> ")[-1] for line in porcelain.splitlines()]


def run_file_name(utc_seconds):
    return time.strftime("%Y-%m-%dT%H%M%SZ.json", time.gmtime(utc_seconds))


def write_run_file(runs_dir, results, utc_seconds):
    os.makedirs(runs_dir, exist_ok=True)
    path = os.path.join(runs_dir, run_file_name(utc_seconds))
    with open(path, "w") as handle:
        json.dump(results, handle, indent=1, sort_keys=True)
        handle.write("\n")
    return path
