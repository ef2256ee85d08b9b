"""Writes the Wine benchmark's fidelity script, the same pauses from the same seed, as a .mev
file of one script, so the native replay-floor measurement plays exactly what Pelagon plays
under Wine.

    python3 bench/wine/write_fidelity_script.py --duration 60 -o fidelity.mev
"""

import argparse
import json

from wine_fidelity import describe_script, fidelity_script
from wine_shared import harness


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--duration", type=float, default=60.0, help="length of the script in seconds")
    parser.add_argument("-o", "--out", required=True, help="the .mev file to write")
    args = parser.parse_args()
    events = fidelity_script(args.duration)
    with open(args.out, "wb") as handle:
        handle.write(harness.mev_bytes([[event.as_mev() for event in events]]))
    print(json.dumps(describe_script(events)))


if __name__ == "__main__":
    main()
