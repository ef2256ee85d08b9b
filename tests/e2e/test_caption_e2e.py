#!/usr/bin/env python3
"""The caption shown while recording, as it stands on the screen: a topmost, click-through tool
window near the bottom of the work area, scaled with the screen's DPI, light text on a dark strip,
gone again when Esc ends the recording."""

import subprocess
import time

import harness
from harness import E2ETestCase, HarnessError

SCREEN_W, SCREEN_H = 1280, 1024
WS_EX_TOOLWINDOW = 0x00000080
WS_EX_TRANSPARENT = 0x00000020
WS_EX_LAYERED = 0x00080000
WS_EX_NOACTIVATE = 0x08000000
CAPTION_EX_STYLES = WS_EX_TOOLWINDOW | WS_EX_TRANSPARENT | WS_EX_LAYERED | WS_EX_NOACTIVATE
WS_POPUP = 0x80000000

BACKGROUND = 0x20
OUTLINE = 0x10
ALPHA = 180
TARGET_GREY = 128  # TargetWindow's background

# DPI, bottom margin in pixels, horizontal margin in pixels.
DPI_CASES = [(96, 60, 8), (144, 90, 12)]

# The real ImageMagick; the one first on PATH may be a stand-in.
CONVERT = "/usr/bin/convert"


def blend(value, beneath):
    return (value * ALPHA + beneath * (255 - ALPHA)) / 255.0


def crop_rgb(path, left, top, width, height):
    """Rows of (r, g, b) of a rectangle of an image."""
    raw = subprocess.run([CONVERT, path, "-crop", "%dx%d+%d+%d" % (width, height, left, top), "+repage",
                          "-depth", "8", "rgb:-"], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                         stdin=subprocess.DEVNULL, timeout=60, check=True).stdout
    if len(raw) != width * height * 3:
        raise HarnessError("cropped %dx%d from %s but got %d bytes" % (width, height, path, len(raw)))
    return [[tuple(raw[(y * width + x) * 3:(y * width + x) * 3 + 3]) for x in range(width)] for y in range(height)]


def grey(rgb):
    return sum(rgb) / 3.0


class CaptionEndToEnd(E2ETestCase):
    def setUp(self):
        super().setUp()
        self.session_dpi = int(harness.session().values.get("LOGPIXELS") or 96)
        # Later tests expect the session's own DPI again.
        self.addCleanup(harness.session().set_logpixels, self.session_dpi)

    def wait_caption(self, pid, timeout=10.0):
        """The visible topmost tool window of that process."""
        deadline = time.monotonic() + timeout
        while True:
            for window in harness.windows():
                if (window["pid"] == pid and window["visible"] and window["topmost"]
                        and int(window["exstyle"], 16) & WS_EX_TOOLWINDOW):
                    return window
            if time.monotonic() >= deadline:
                raise HarnessError("no visible topmost tool window of process %d within %s s" % (pid, timeout))
            time.sleep(0.1)

    def window_by_handle(self, hwnd):
        for window in harness.windows():
            if window["hwnd"] == hwnd:
                return window
        return None

    def record_and_look(self, dpi, bottom_margin, pad):
        """Starts Pelagon at this DPI over a full-screen target, starts a recording and checks the
        caption; returns its rectangle."""
        harness.session().set_logpixels(dpi)
        target = harness.start_target(self.path("target-%d.log" % dpi), output_dir=self.artifacts)
        self.assertEqual(target.ready.fields["logpixels"], dpi, "a program started now sees another DPI")
        pelagon = harness.start_pelagon(output_dir=self.artifacts)
        dialog = harness.wait_window("Pelagon", timeout=30)
        pid = dialog["pid"]

        harness.click_control(dialog, text="Record new Mouse script")
        caption = self.wait_caption(pid)
        left, top, right, bottom = caption["rect"]
        width, height = right - left, bottom - top
        exstyle = int(caption["exstyle"], 16)
        self.assertEqual(exstyle & CAPTION_EX_STYLES, CAPTION_EX_STYLES, "extended style %#x" % exstyle)
        self.assertTrue(int(caption["style"], 16) & WS_POPUP)
        self.assertEqual(caption["title"], "")
        self.assertFalse(harness.find_windows(title="Pelagon", pid=pid), "the dialog stays up while recording")
        # The caption takes no activation: the target beneath keeps the keyboard.
        self.assertEqual(int(harness.foreground()["hwnd"], 16), target.ready.hwnd,
                         "foreground while the caption shows at %d DPI (the caption is %s)" % (dpi, caption["hwnd"]))

        # Near the bottom of the work area (the whole screen: there is no taskbar), centred.
        self.assertEqual(SCREEN_H - bottom, bottom_margin, "caption %s at %d DPI" % (caption["rect"], dpi))
        self.assertEqual(left, SCREEN_W // 2 - width // 2, "caption %s not centred" % caption["rect"])
        self.assertGreater(width, 2 * pad)
        self.assertGreaterEqual(height, 35 * dpi // 96, "shorter than the caption font")
        # Xvfb composites nothing, so the screen cannot show the opacity: the window's own layered
        # attributes are what the system blends it with.
        attributes = harness.layered(caption)
        self.assertEqual((attributes["alpha"], attributes["lwa_alpha"], attributes["lwa_colorkey"]),
                         (ALPHA, True, False), "layered attributes of the caption at %d DPI: %r" % (dpi, attributes))

        # Painted: wait a little, then look.
        time.sleep(0.5)
        shot = harness.screenshot(self.path("caption-%d-dpi.png" % dpi))
        alpha = self.check_pixels(shot, caption["rect"], pad)
        print("caption at %d DPI: %s, shown at opacity %d" % (dpi, caption["rect"], alpha))

        # Clicks go through to the window beneath, which keeps the activation.
        x, y = harness.centre(caption["rect"])
        harness.click_at(x, y)
        down = target.wait_for(lambda r: r.name == "WM_LBUTTONDOWN" and r.screen_position == (x, y),
                               what="button down at the caption's centre %d,%d" % (x, y))
        target.wait_for(lambda r: r.name == "WM_LBUTTONUP" and r.screen_position == (x, y)
                        and r.time_us >= down.time_us, what="button up at the caption's centre")
        self.assertEqual(int(harness.foreground()["hwnd"], 16), target.ready.hwnd)
        still = self.window_by_handle(caption["hwnd"])
        self.assertTrue(still is not None and still["visible"], "the click hid the caption")

        # Esc ends the recording and takes the caption down.
        harness.key("Escape")
        harness.wait_window("Pelagon", timeout=10, pid=pid)
        deadline = time.monotonic() + 10
        while True:
            after = self.window_by_handle(caption["hwnd"])
            if after is None or not after["visible"]:
                break
            self.assertLess(time.monotonic(), deadline, "caption still shown after Esc")
            time.sleep(0.1)

        pelagon.kill()
        target.kill()
        return caption["rect"]

    def check_pixels(self, shot, rect, pad):
        """Returns the opacity the screen shows the caption with."""
        left, top, right, bottom = rect
        width, height = right - left, bottom - top
        # A band above the caption shows what lies beneath it.
        above = crop_rgb(shot, left, top - 6, width, 4)
        beneath = sum(grey(p) for row in above for p in row) / (4.0 * width)
        self.assertAlmostEqual(beneath, TARGET_GREY, delta=4, msg="TargetWindow is not beneath the caption")

        strip = crop_rgb(shot, left, top, width, height)
        # The margins left and right of the text are plain background: 0x20 at alpha 180 over
        # what is beneath, or 0x20 itself where the X server composites nothing (Xvfb without a
        # compositing manager ignores a window's opacity).
        edge = [strip[y][x] for y in range(height) for x in list(range(0, pad - 2)) + list(range(width - pad + 2, width))]
        margin = sum(grey(p) for p in edge) / len(edge)
        alpha = ALPHA if abs(margin - blend(BACKGROUND, beneath)) <= 6 else 255
        mix = lambda value: (value * alpha + beneath * (255 - alpha)) / 255.0
        background = mix(BACKGROUND)
        for p in edge:
            self.assertAlmostEqual(grey(p), background, delta=4,
                                   msg="strip margin %s: neither 0x20 nor 0x20 at alpha 180 over %.0f" % (p, beneath))
            self.assertLessEqual(max(p) - min(p), 4, "the strip is not grey: %s" % (p,))

        # Light letters with a darker outline around them.
        pixels = [p for row in strip for p in row]
        bright = [p for p in pixels if grey(p) >= mix(255) - 8]
        outline = [p for p in pixels if abs(grey(p) - mix(OUTLINE)) <= 3]
        self.assertGreater(len(bright), width * height // 50, "too few light text pixels")
        self.assertGreater(len(outline), width * height // 100, "too few outline pixels")
        light = {(x, y) for y in range(height) for x in range(width) if grey(strip[y][x]) >= mix(255) - 8}
        apart = [(x, y) for y in range(height) for x in range(width) if abs(grey(strip[y][x]) - mix(OUTLINE)) <= 3
                 and not any((x + dx, y + dy) in light for dx in range(-2, 3) for dy in range(-2, 3))]
        self.assertEqual(len(apart), 0, "%d outline pixels more than 2 pixels away from the letters, first %s"
                         % (len(apart), apart[:5]))

        # The text stands between the two margins: nothing but background outside them.
        columns = [x for x in range(width) if any(abs(grey(strip[y][x]) - background) > 8 for y in range(height))]
        self.assertTrue(columns)
        self.assertGreaterEqual(columns[0], pad - 1, "text reaches into the left margin")
        self.assertLessEqual(columns[0], pad + 8, "left margin wider than %d" % pad)
        self.assertLessEqual(columns[-1], width - pad, "text reaches into the right margin")
        self.assertGreaterEqual(columns[-1], width - pad - 9, "right margin wider than %d" % pad)
        return alpha

    def test_caption_while_recording_at_96_and_144_dpi(self):
        rects = {}
        for dpi, bottom_margin, pad in DPI_CASES:
            with self.subTest(dpi=dpi):
                rects[dpi] = self.record_and_look(dpi, bottom_margin, pad)
        height96 = rects[96][3] - rects[96][1]
        height144 = rects[144][3] - rects[144][1]
        self.assertGreater(height144, height96)
        # The font scales by 1.5; the text height follows it within a few pixels.
        self.assertAlmostEqual(height144, height96 * 1.5, delta=4)


if __name__ == "__main__":
    harness.main()
