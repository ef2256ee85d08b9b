#!/usr/bin/env python3
"""Draws the application icon and writes res/Pelagon.ico.

Every image is rendered from one vector description with 4x4 supersampling.
Sizes 16, 24, 32 and 48 are stored at 4, 8 and 32 bits per pixel as classic
DIB entries; 256 is stored as PNG. The output is byte-identical on every run.

Usage: python3 res/make_icon.py [output.ico]
"""

import math
import os
import struct
import sys
import zlib

SMALL_SIZES = (16, 24, 32, 48)
PNG_SIZE = 256
SUBSAMPLES = 4

# Picture colours, (r, g, b).
# Chosen so that nearest-colour mapping to the 16 VGA colours still gives
# navy sky, teal sea and a cyan wave.
SKY_TOP = (0x12, 0x3C, 0x92)
SKY_BOTTOM = (0x0A, 0x28, 0x6C)
SEA_TOP = (0x0A, 0x84, 0x94)
SEA_BOTTOM = (0x06, 0x4E, 0x66)
FOAM = (0x58, 0xE2, 0xF0)
FOAM_FAR = (0x30, 0xC0, 0xD8)
ARROW_FILL = (0xFF, 0xFF, 0xFF)
ARROW_EDGE = (0x0A, 0x16, 0x24)

SHADOW_OFFSET = (0.02, 0.03)
SHADOW_SOFTNESS = 0.05
SHADOW_STRENGTH = 0.45

# The pointer on a 12 x 18 grid, tip at the origin, y downwards.
ARROW_POINTS = (
    (0.0, 0.0),
    (0.0, 16.0),
    (3.9, 12.3),
    (6.3, 18.0),
    (9.6, 16.6),
    (7.2, 11.2),
    (12.0, 11.2),
)
ARROW_GRID_HEIGHT = 18.0

VGA_PALETTE = (
    (0x00, 0x00, 0x00), (0x80, 0x00, 0x00), (0x00, 0x80, 0x00), (0x80, 0x80, 0x00),
    (0x00, 0x00, 0x80), (0x80, 0x00, 0x80), (0x00, 0x80, 0x80), (0xC0, 0xC0, 0xC0),
    (0x80, 0x80, 0x80), (0xFF, 0x00, 0x00), (0x00, 0xFF, 0x00), (0xFF, 0xFF, 0x00),
    (0x00, 0x00, 0xFF), (0xFF, 0x00, 0xFF), (0x00, 0xFF, 0xFF), (0xFF, 0xFF, 0xFF),
)


def mix(a, b, t):
    return tuple(x + (y - x) * t for x, y in zip(a, b))


def clamp(v, lo, hi):
    return lo if v < lo else hi if v > hi else v


def fixed_palette():
    """6x6x6 colour cube, then the picture's own gradients and accents, then greys.

    The cube alone would cut both gradients into two hard bands."""
    levels = (0, 51, 102, 153, 204, 255)
    palette = [(r, g, b) for r in levels for g in levels for b in levels]
    for top, bottom in ((SKY_TOP, SKY_BOTTOM), (SEA_TOP, SEA_BOTTOM)):
        palette += [tuple(round(c) for c in mix(top, bottom, i / 7)) for i in range(8)]
    palette += [FOAM, FOAM_FAR, ARROW_EDGE]
    palette += [(v, v, v) for v in ((i * 255 + 11) // 22 for i in range(1, 22))]
    return tuple(palette)


FIXED_PALETTE = fixed_palette()


class Picture:
    """The vector description, in unit coordinates (0..1, y downwards) scaled to one size."""

    def __init__(self, size):
        self.size = size
        px = 1.0 / size
        # Whole-pixel margin so the tile's straight edges stay crisp at every size.
        self.margin = round(size / 32) * px
        self.radius = 0.21
        # Lines never get thinner than about a pixel, or they fade out at 16 px.
        self.wave_half = max(0.034, 0.62 * px)
        self.edge_width = max(0.032, 1.0 * px)
        self.far_wave = size >= 32
        self.shadow = size >= 48
        self.arrow = self._place_arrow()
        self.arrow_edges = self._edges(self.arrow)
        xs = [p[0] for p in self.arrow]
        ys = [p[1] for p in self.arrow]
        grow = self.edge_width + px + max(SHADOW_OFFSET) + SHADOW_SOFTNESS
        self.arrow_box = (min(xs) - grow, min(ys) - grow, max(xs) + grow, max(ys) + grow)

    def _place_arrow(self):
        # Small sizes get a bigger pointer: it is what has to be recognised there.
        height = 0.76 if self.size <= 24 else 0.70
        scale = height / ARROW_GRID_HEIGHT
        if self.size <= 24:
            # Snap the tip, the left edge and the underside of the wings to pixel
            # boundaries so their outline is one sharp pixel instead of two grey ones.
            px = 1.0 / self.size
            wing = ARROW_POINTS[-1][1]
            scale = round(wing * scale / px) * px / wing
            tip_x = round((0.5 - 6.0 * scale) / px) * px
            tip_y = math.ceil((0.5 - 0.52 * height) / px) * px
        else:
            tip_x, tip_y = 0.5 - 6.0 * scale, 0.5 - 0.52 * height
        return [(tip_x + x * scale, tip_y + y * scale) for x, y in ARROW_POINTS]

    @staticmethod
    def _edges(points):
        return [(points[i], points[(i + 1) % len(points)]) for i in range(len(points))]

    def tile_distance(self, x, y):
        """Signed distance to the rounded square; negative inside."""
        half = 0.5 - self.margin
        qx = abs(x - 0.5) - half + self.radius
        qy = abs(y - 0.5) - half + self.radius
        outside = math.hypot(max(qx, 0.0), max(qy, 0.0))
        return outside + min(max(qx, qy), 0.0) - self.radius

    @staticmethod
    def wave_y(x):
        return 0.60 + 0.055 * math.sin(2.0 * math.pi * (1.25 * x + 0.05))

    @staticmethod
    def wave_slope(x):
        return 0.055 * 2.0 * math.pi * 1.25 * math.cos(2.0 * math.pi * (1.25 * x + 0.05))

    @staticmethod
    def far_wave_y(x):
        return 0.80 + 0.030 * math.sin(2.0 * math.pi * (1.6 * x + 0.55))

    @staticmethod
    def far_wave_slope(x):
        return 0.030 * 2.0 * math.pi * 1.6 * math.cos(2.0 * math.pi * (1.6 * x + 0.55))

    def arrow_distance(self, x, y):
        """Signed distance to the pointer outline; negative inside."""
        best = 1e9
        inside = False
        for (ax, ay), (bx, by) in self.arrow_edges:
            ex, ey = bx - ax, by - ay
            t = clamp(((x - ax) * ex + (y - ay) * ey) / (ex * ex + ey * ey), 0.0, 1.0)
            d = math.hypot(x - ax - ex * t, y - ay - ey * t)
            if d < best:
                best = d
            if (ay > y) != (by > y) and x < ax + (y - ay) * ex / ey:
                inside = not inside
        return -best if inside else best

    def sample(self, x, y):
        """Straight (r, g, b, a) at one point, a in 0..1."""
        a = 0.0
        colour = (0.0, 0.0, 0.0)
        bx0, by0, bx1, by1 = self.arrow_box
        near_arrow = bx0 <= x <= bx1 and by0 <= y <= by1
        arrow_d = self.arrow_distance(x, y) if near_arrow else 1e9

        if arrow_d <= 0.0:
            return ARROW_FILL + (1.0,)
        if arrow_d <= self.edge_width:
            return ARROW_EDGE + (1.0,)

        if self.tile_distance(x, y) <= 0.0:
            a = 1.0
            surface = self.wave_y(x)
            if y < surface:
                colour = mix(SKY_TOP, SKY_BOTTOM, clamp(y / surface, 0.0, 1.0))
            else:
                colour = mix(SEA_TOP, SEA_BOTTOM, clamp((y - surface) / (1.0 - surface), 0.0, 1.0))
            d = abs(y - surface) / math.hypot(1.0, self.wave_slope(x))
            if d <= self.wave_half:
                colour = FOAM
            elif self.far_wave:
                d = abs(y - self.far_wave_y(x)) / math.hypot(1.0, self.far_wave_slope(x))
                if d <= self.wave_half * 0.6:
                    colour = FOAM_FAR
            if self.shadow and near_arrow:
                d = self.arrow_distance(x - SHADOW_OFFSET[0], y - SHADOW_OFFSET[1])
                if d < SHADOW_SOFTNESS:
                    colour = mix(colour, (0, 0, 0), SHADOW_STRENGTH * min(1.0, 1.0 - d / SHADOW_SOFTNESS))
        return colour + (a,)

    def render(self):
        """Rows top to bottom of straight (r, g, b, a) byte tuples."""
        n = SUBSAMPLES
        size = self.size
        offsets = [(i + 0.5) / n for i in range(n)]
        rows = []
        for py in range(size):
            row = []
            for px in range(size):
                sr = sg = sb = sa = 0.0
                for oy in offsets:
                    y = (py + oy) / size
                    for ox in offsets:
                        r, g, b, a = self.sample((px + ox) / size, y)
                        sr += r * a
                        sg += g * a
                        sb += b * a
                        sa += a
                if sa > 0.0:
                    pixel = (round(sr / sa), round(sg / sa), round(sb / sa), round(255 * sa / (n * n)))
                else:
                    pixel = (0, 0, 0, 0)
                row.append(pixel)
            rows.append(row)
        return rows


def nearest(palette, rgb):
    """Index of the palette colour closest to rgb, weighted for the eye's green bias."""
    r, g, b = rgb
    best, best_d = 0, None
    for i, (pr, pg, pb) in enumerate(palette):
        d = 3 * (r - pr) ** 2 + 4 * (g - pg) ** 2 + 2 * (b - pb) ** 2
        if best_d is None or d < best_d:
            best, best_d = i, d
    return best


def padded(data, width):
    return data + b"\0" * (-width % 4)


def and_mask(rows):
    """1-bpp mask, bottom-up; a set bit lets the background show through."""
    size = len(rows)
    out = bytearray()
    for row in reversed(rows):
        bits = bytearray((size + 7) // 8)
        for x, pixel in enumerate(row):
            if pixel[3] < 128:
                bits[x // 8] |= 0x80 >> (x % 8)
        out += padded(bytes(bits), len(bits))
    return bytes(out)


def dib_image(rows, bits):
    """BITMAPINFOHEADER, palette, XOR bitmap and AND mask for one icon image."""
    size = len(rows)
    palette = {4: VGA_PALETTE, 8: FIXED_PALETTE}.get(bits, ())
    cache = {}
    xor = bytearray()
    for row in reversed(rows):
        if bits == 32:
            line = b"".join(bytes((b, g, r, a)) for r, g, b, a in row)
        else:
            indices = []
            for r, g, b, a in row:
                if a < 128:
                    indices.append(0)
                    continue
                key = (r, g, b)
                if key not in cache:
                    cache[key] = nearest(palette, key)
                indices.append(cache[key])
            if bits == 8:
                line = bytes(indices)
            else:
                line = bytes((indices[i] << 4) | (indices[i + 1] if i + 1 < size else 0)
                             for i in range(0, size, 2))
        xor += padded(line, len(line))
    mask = and_mask(rows)
    header = struct.pack("<IiiHHIIiiII", 40, size, 2 * size, 1, bits, 0,
                         len(xor) + len(mask), 0, 0, len(palette), 0)
    colours = b"".join(bytes((b, g, r, 0)) for r, g, b in palette)
    return header + colours + bytes(xor) + mask


def png_chunk(kind, data):
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data))


def png_image(rows):
    size = len(rows)
    raw = b"".join(b"\0" + b"".join(bytes(p) for p in row) for row in rows)
    return (b"\x89PNG\r\n\x1a\n"
            + png_chunk(b"IHDR", struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0))
            + png_chunk(b"IDAT", zlib.compress(raw, 9))
            + png_chunk(b"IEND", b""))


def build_icon():
    entries = []  # (size, bits, colour count, data)
    rendered = {size: Picture(size).render() for size in SMALL_SIZES}
    for bits in (4, 8, 32):
        for size in SMALL_SIZES:
            entries.append((size, bits, 16 if bits == 4 else 0, dib_image(rendered[size], bits)))
    entries.append((PNG_SIZE, 32, 0, png_image(Picture(PNG_SIZE).render())))

    out = bytearray(struct.pack("<HHH", 0, 1, len(entries)))
    offset = 6 + 16 * len(entries)
    for size, bits, colours, data in entries:
        dim = size if size < 256 else 0
        out += struct.pack("<BBBBHHII", dim, dim, colours, 0, 1, bits, len(data), offset)
        offset += len(data)
    for entry in entries:
        out += entry[3]
    return bytes(out)


class IconError(Exception):
    pass


def expect(condition, what):
    if not condition:
        raise IconError(what)


def check_icon(data):
    """Reads the file back and fails loudly on any inconsistency."""
    reserved, kind, count = struct.unpack_from("<HHH", data, 0)
    expect((reserved, kind, count) == (0, 1, 13), (reserved, kind, count))
    end = 6 + 16 * count
    seen = set()
    for i in range(count):
        w, h, colours, _, planes, bits, length, offset = struct.unpack_from("<BBBBHHII", data, 6 + 16 * i)
        size = w or 256
        expect(w == h and planes == 1, i)
        expect(offset == end, (i, offset, end))
        end = offset + length
        expect(end <= len(data), i)
        image = data[offset:end]
        if image.startswith(b"\x89PNG"):
            expect(size == 256 and bits == 32 and colours == 0, i)
            pos, idat = 8, b""
            while pos < len(image):
                (n,) = struct.unpack_from(">I", image, pos)
                chunk, body = image[pos + 4:pos + 8], image[pos + 8:pos + 8 + n]
                (crc,) = struct.unpack_from(">I", image, pos + 8 + n)
                expect(crc == zlib.crc32(chunk + body), (i, chunk))
                if chunk == b"IHDR":
                    expect(struct.unpack(">IIBBBBB", body) == (256, 256, 8, 6, 0, 0, 0), i)
                elif chunk == b"IDAT":
                    idat += body
                pos += 12 + n
            expect(len(zlib.decompress(idat)) == 256 * (1 + 4 * 256), i)
        else:
            hdr = struct.unpack_from("<IiiHHIIiiII", image, 0)
            expect(hdr[:5] == (40, size, 2 * size, 1, bits), (i, hdr))
            expect(colours == (16 if bits == 4 else 0), i)
            palette = 4 * (hdr[9] or (1 << bits if bits <= 8 else 0))
            stride = (size * bits + 31) // 32 * 4
            mask_stride = (size + 31) // 32 * 4
            expect(len(image) == 40 + palette + size * (stride + mask_stride), (i, len(image)))
        seen.add((size, bits))
    expect(end == len(data), "trailing bytes")
    expect(seen == {(s, b) for s in SMALL_SIZES for b in (4, 8, 32)} | {(256, 32)}, seen)


def main():
    target = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(os.path.abspath(__file__)), "Pelagon.ico")
    data = build_icon()
    check_icon(data)
    with open(target, "wb") as f:
        f.write(data)
    print(f"wrote {target} ({len(data)} bytes)")


if __name__ == "__main__":
    main()
