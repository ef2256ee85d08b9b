"""What SetCursorPos costs a fresh thread under Wine, first and later, with and without the set-up
lookup the playback thread makes before its clock starts."""

import json
import os

from wine_shared import harness


def measure_placement(rounds=10):
    """What SetCursorPos costs a fresh thread, first and later, with and without the set-up lookup
    the playback thread makes before its clock starts (bench/wine/helpers/PlacementCost)."""
    exe = os.path.join(harness.build_dir(), "bench", "wine", "helpers", "PlacementCost.exe")
    code, out, err = harness.session().run_wine(exe, [rounds, 400, 400], timeout=120)
    if code != 0:
        return {"error": "PlacementCost exited with %d: %s" % (code, " ".join(err.split())[:300])}
    return json.loads(out.strip().splitlines()[-1])
