#!/usr/bin/env python3
# Draws the program's icon (a picture frame with a downward arrow) at 48, 32 and 16 pixels
# and writes icons/lovidar-<size>.png. Run once by hand; the PNGs are committed.
import os
import struct
import zlib

SAMPLES = 6  # per axis: anti-aliasing by supersampling


def inside_polygon(x, y, points):
    inside = False
    j = len(points) - 1
    for i in range(len(points)):
        xi, yi = points[i]
        xj, yj = points[j]
        if (yi > y) != (yj > y) and x < (xj - xi) * (y - yi) / (yj - yi) + xi:
            inside = not inside
        j = i
    return inside


def rect(x0, y0, x1, y1):
    return lambda x, y: x0 <= x < x1 and y0 <= y < y1


def polygon(*points):
    return lambda x, y: inside_polygon(x, y, points)


def circle(cx, cy, r):
    return lambda x, y: (x - cx) ** 2 + (y - cy) ** 2 <= r * r


def arrow(grow):
    # Shaft and head of the downward arrow, widened by `grow` for the outline.
    g = grow
    return polygon((0.62 - g, 0.40 - g), (0.82 + g, 0.40 - g), (0.82 + g, 0.66 - g * 0.4),
                   (0.96 + g * 2.2, 0.66 - g * 0.4), (0.72, 0.97 + g * 1.6),
                   (0.48 - g * 2.2, 0.66 - g * 0.4), (0.62 - g, 0.66 - g * 0.4))


# Painted in order; a later shape covers an earlier one.
SHAPES = [
    (rect(0.02, 0.08, 0.86, 0.80), (92, 56, 24)),        # frame, dark edge
    (rect(0.05, 0.11, 0.83, 0.77), (196, 140, 64)),      # frame, wood
    (rect(0.05, 0.11, 0.83, 0.14), (232, 188, 112)),     # frame, top light
    (rect(0.05, 0.11, 0.08, 0.77), (232, 188, 112)),     # frame, left light
    (rect(0.14, 0.20, 0.74, 0.68), (120, 184, 236)),     # sky
    (circle(0.58, 0.33, 0.07), (255, 214, 64)),          # sun
    (polygon((0.14, 0.68), (0.14, 0.52), (0.30, 0.38), (0.48, 0.56), (0.56, 0.50),
             (0.74, 0.62), (0.74, 0.68)), (64, 150, 72)),  # hills
    (arrow(0.045), (20, 60, 20)),                        # arrow outline
    (arrow(0.0), (64, 200, 64)),                         # arrow
]


def render(size):
    rows = []
    n = SAMPLES * SAMPLES
    for py in range(size):
        row = bytearray([0])  # filter type: none
        for px in range(size):
            r = g = b = a = 0
            for sy in range(SAMPLES):
                for sx in range(SAMPLES):
                    x = (px + (sx + 0.5) / SAMPLES) / size
                    y = (py + (sy + 0.5) / SAMPLES) / size
                    colour = None
                    for test, c in SHAPES:
                        if test(x, y):
                            colour = c
                    if colour:
                        r += colour[0]
                        g += colour[1]
                        b += colour[2]
                        a += 1
            if a:
                row += bytes([r // a, g // a, b // a, 255 * a // n])
            else:
                row += bytes(4)
        rows.append(bytes(row))
    return b"".join(rows)


def png(size, pixels):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)  # 8-bit RGBA
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) +
            chunk(b"IDAT", zlib.compress(pixels, 9)) + chunk(b"IEND", b""))


if __name__ == "__main__":
    here = os.path.join(os.path.dirname(os.path.abspath(__file__)), "icons")
    os.makedirs(here, exist_ok=True)
    for size in (48, 32, 16):
        with open(os.path.join(here, f"lovidar-{size}.png"), "wb") as f:
            f.write(png(size, render(size)))
