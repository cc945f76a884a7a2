#!/usr/bin/env python3
"""Draws the sample reference pictures samples/pictures/poster.png and flyer.png.

Picture recognition needs many distinct, high-contrast corners and edges that do not
repeat, so each picture is a seeded collage of flat-coloured shapes, strokes and blocks of
glyph-like marks. The drawing uses its own pseudo-random generator (xorshift64*) rather
than the random module, so the same seeds give the same bytes with any Python 3. Only the
standard library is used (zlib + struct write the PNG).

Usage: scripts/make-sample-pictures.py [OUTPUT_DIR]   (default: samples/pictures)
"""
import math
import os
import struct
import sys
import zlib

SIZE = 512

PALETTE = [
    (0, 0, 0), (255, 255, 255), (214, 40, 40), (247, 181, 0), (0, 91, 187),
    (0, 150, 80), (255, 110, 0), (120, 40, 160), (0, 190, 210), (240, 90, 170),
    (90, 60, 20), (160, 220, 40),
]


class Rng:
    """xorshift64*: tiny, fast enough, and fixed by this file alone."""

    def __init__(self, seed):
        self.state = (seed * 0x9E3779B97F4A7C15 + 1) & 0xFFFFFFFFFFFFFFFF

    def next(self):
        x = self.state
        x ^= x >> 12
        x ^= (x << 25) & 0xFFFFFFFFFFFFFFFF
        x ^= x >> 27
        self.state = x
        return ((x * 0x2545F4914F6CDD1D) & 0xFFFFFFFFFFFFFFFF) >> 32

    def below(self, n):
        return self.next() % n

    def between(self, lo, hi):
        return lo + self.below(hi - lo + 1)

    def unit(self):
        return self.next() / 4294967296.0

    def colour(self, avoid=None):
        while True:
            c = PALETTE[self.below(len(PALETTE))]
            if c != avoid:
                return c


class Canvas:
    def __init__(self, background):
        self.pixels = bytearray(bytes(background) * (SIZE * SIZE))

    def put(self, x, y, c):
        if 0 <= x < SIZE and 0 <= y < SIZE:
            i = (y * SIZE + x) * 3
            self.pixels[i:i + 3] = bytes(c)

    def rect(self, x0, y0, x1, y1, c):
        x0, x1 = max(0, min(x0, x1)), min(SIZE, max(x0, x1))
        y0, y1 = max(0, min(y0, y1)), min(SIZE, max(y0, y1))
        if x0 >= x1:
            return
        row = bytes(c) * (x1 - x0)
        for y in range(y0, y1):
            i = (y * SIZE + x0) * 3
            self.pixels[i:i + len(row)] = row

    def polygon(self, points, c):
        """Even-odd scan-line fill of any simple polygon."""
        ys = [p[1] for p in points]
        for y in range(max(0, int(min(ys))), min(SIZE, int(max(ys)) + 1)):
            yc = y + 0.5
            xs = []
            for (ax, ay), (bx, by) in zip(points, points[1:] + points[:1]):
                if (ay <= yc < by) or (by <= yc < ay):
                    xs.append(ax + (yc - ay) * (bx - ax) / (by - ay))
            xs.sort()
            for a, b in zip(xs[0::2], xs[1::2]):
                self.rect(int(round(a)), y, int(round(b)), y + 1, c)

    def disc(self, cx, cy, r, c, inner=0):
        for y in range(max(0, cy - r), min(SIZE, cy + r + 1)):
            dy = y - cy
            span = r * r - dy * dy
            if span < 0:
                continue
            half = int(math.sqrt(span))
            if inner and dy * dy < inner * inner:
                hole = int(math.sqrt(inner * inner - dy * dy))
                self.rect(cx - half, y, cx - hole, y + 1, c)
                self.rect(cx + hole + 1, y, cx + half + 1, y + 1, c)
            else:
                self.rect(cx - half, y, cx + half + 1, y + 1, c)

    def stroke(self, x0, y0, x1, y1, width, c):
        dx, dy = x1 - x0, y1 - y0
        length = math.hypot(dx, dy) or 1.0
        nx, ny = -dy / length * width / 2, dx / length * width / 2
        self.polygon([(x0 + nx, y0 + ny), (x1 + nx, y1 + ny), (x1 - nx, y1 - ny), (x0 - nx, y0 - ny)], c)

    def glyphs(self, rng, x, y, columns, rows, cell, ink, paper):
        """A block of 5x7 pseudo-letters: dense, irregular corners like printed text."""
        self.rect(x - cell, y - cell, x + columns * 6 * cell + cell, y + rows * 9 * cell + cell, paper)
        for row in range(rows):
            for column in range(columns):
                if rng.below(9) == 0:
                    continue  # a word gap
                bits = rng.next()
                gx, gy = x + column * 6 * cell, y + row * 9 * cell
                for k in range(35):
                    if bits >> (k % 32) & 1 and (k < 32 or rng.below(2)):
                        px, py = gx + (k % 5) * cell, gy + (k // 5) * cell
                        self.rect(px, py, px + cell, py + cell, ink)


def rotated_box(cx, cy, w, h, angle):
    ca, sa = math.cos(angle), math.sin(angle)
    return [(cx + ca * px - sa * py, cy + sa * px + ca * py)
            for px, py in ((-w, -h), (w, -h), (w, h), (-w, h))]


def poster():
    rng = Rng(0x5057)
    canvas = Canvas((250, 246, 232))
    for _ in range(40):
        cx, cy = rng.below(SIZE), rng.below(SIZE)
        canvas.polygon(rotated_box(cx, cy, rng.between(15, 90), rng.between(8, 60), rng.unit() * math.pi),
                       rng.colour())
    for _ in range(70):
        r = rng.between(6, 48)
        canvas.disc(rng.below(SIZE), rng.below(SIZE), r, rng.colour(),
                    inner=r * rng.between(0, 7) // 10)
    for _ in range(120):
        x0, y0 = rng.below(SIZE), rng.below(SIZE)
        angle, length = rng.unit() * 2 * math.pi, rng.between(10, 120)
        canvas.stroke(x0, y0, x0 + math.cos(angle) * length, y0 + math.sin(angle) * length,
                      rng.between(2, 9), rng.colour())
    for _ in range(90):
        x, y, s = rng.below(SIZE), rng.below(SIZE), rng.between(3, 14)
        canvas.rect(x, y, x + s, y + s, rng.colour())
    canvas.glyphs(rng, 30, 24, 22, 3, 3, (0, 0, 0), (255, 255, 255))
    canvas.glyphs(rng, 300, 420, 10, 4, 3, (255, 255, 255), (214, 40, 40))
    return canvas


def flyer():
    rng = Rng(0xF1E7)
    canvas = Canvas((18, 22, 40))
    for _ in range(55):
        points = [(rng.below(SIZE + 120) - 60, rng.below(SIZE + 120) - 60) for _ in range(3)]
        canvas.polygon(points, rng.colour())
    for _ in range(14):
        cx, cy, r = rng.below(SIZE), rng.below(SIZE), rng.between(20, 70)
        ring = rng.between(4, 10)
        a, b = rng.colour(), rng.colour()
        for k in range(r // ring, 0, -1):
            canvas.disc(cx, cy, k * ring, a if k % 2 else b)
    for _ in range(10):
        x, y = rng.below(SIZE - 60), rng.below(SIZE - 60)
        cell, n = rng.between(4, 11), rng.between(3, 8)
        a, b = rng.colour(), rng.colour()
        for j in range(n):
            for i in range(n):
                canvas.rect(x + i * cell, y + j * cell, x + (i + 1) * cell, y + (j + 1) * cell,
                            a if (i + j + rng.below(3) // 2) % 2 else b)
    for _ in range(80):
        x0, y0 = rng.below(SIZE), rng.below(SIZE)
        x1, y1 = x0 + rng.between(-90, 90), y0 + rng.between(-90, 90)
        canvas.stroke(x0, y0, x1, y1, rng.between(2, 6), rng.colour())
    canvas.glyphs(rng, 40, 440, 18, 2, 4, (247, 181, 0), (18, 22, 40))
    canvas.glyphs(rng, 360, 30, 6, 6, 3, (0, 0, 0), (255, 255, 255))
    return canvas


def paeth(a, b, c):
    p = a + b - c
    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
    return a if pa <= pb and pa <= pc else (b if pb <= pc else c)


def encode_png(pixels):
    stride = SIZE * 3
    previous = bytes(stride)
    raw = bytearray()
    for y in range(SIZE):
        row = pixels[y * stride:(y + 1) * stride]
        candidates = [bytes(row)]
        candidates.append(bytes((row[i] - (row[i - 3] if i >= 3 else 0)) & 255 for i in range(stride)))
        candidates.append(bytes((row[i] - previous[i]) & 255 for i in range(stride)))
        candidates.append(bytes((row[i] - ((row[i - 3] if i >= 3 else 0) + previous[i]) // 2) & 255
                                for i in range(stride)))
        candidates.append(bytes((row[i] - paeth(row[i - 3] if i >= 3 else 0, previous[i],
                                                previous[i - 3] if i >= 3 else 0)) & 255
                                for i in range(stride)))
        # The usual heuristic: the filter whose bytes, read as signed, sum smallest.
        best = min(range(5), key=lambda f: sum(v if v < 128 else 256 - v for v in candidates[f]))
        raw.append(best)
        raw += candidates[best]
        previous = row

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", SIZE, SIZE, 8, 2, 0, 0, 0)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(bytes(raw), 9))
            + chunk(b"IEND", b""))


def main():
    out = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..", "samples", "pictures")
    os.makedirs(out, exist_ok=True)
    for name, draw in (("poster", poster), ("flyer", flyer)):
        data = encode_png(draw().pixels)
        with open(os.path.join(out, name + ".png"), "wb") as f:
            f.write(data)
        print("%s.png: %d bytes" % (name, len(data)))


if __name__ == "__main__":
    main()
