#!/usr/bin/env python3
"""Draws the tray icon and writes it as an ICO of PNG images: by default the six of the Windows icon
(16 to 256 pixels); the Linux build also draws the 22 and 24 pixels that panels show. With --svg it
writes the same drawing, at the large sizes' proportions, as a scalable picture for icon themes.

A magnifying glass whose lens is a radiation warning sign. Pure standard library: every pixel is
supersampled against a few analytic shapes, so the edges come out anti-aliased at every size.

Usage: tools/draw_icon.py [OUTPUT [SIZE...]]
  (default: src/assets/icon.ico beside this script's repository, with the six sizes)
       tools/draw_icon.py --svg OUTPUT
"""

import math
import pathlib
import struct
import sys
import zlib

SIZES = (16, 32, 48, 64, 128, 256)

BLACK = (14, 14, 14)
YELLOW = (255, 214, 0)
PALE = (214, 240, 120)  # the paler yellow-green of the lens highlight
GREY = (150, 150, 150)
GREY_LIGHT = (205, 205, 205)
GREY_DARK = (96, 96, 96)

# Geometry in units of the icon's side, origin top left, y pointing down. The small sizes get a bigger
# lens, a shorter handle and bolder parts, since a pixel there is a large share of the picture.
LARGE = dict(lens=0.40, rim_outer=0.355, rim_inner=0.265, blade_outer=0.235, blade_inner=0.085,
             ring_outer=0.062, centre=0.030, handle_end=0.885, handle_half_width=0.075,
             blade_half_angle=math.radians(30))
SMALL = dict(lens=0.4375, rim_outer=0.375, rim_inner=0.30, blade_outer=0.255, blade_inner=0.10,
             ring_outer=0.0625, centre=0.0, handle_end=0.90, handle_half_width=0.08,
             blade_half_angle=math.radians(34))


def lerp(a, b, t):
    return tuple(x + (y - x) * t for x, y in zip(a, b))


def smoothstep(edge0, edge1, x):
    t = min(1.0, max(0.0, (x - edge0) / (edge1 - edge0)))
    return t * t * (3 - 2 * t)


class Drawing:
    """The picture at one size: outline widths never drop below about one pixel."""

    def __init__(self, size):
        pixel = 1.0 / size
        self.__dict__.update(SMALL if size <= 16 else LARGE)
        self.outline = max(0.028, 1.0 * pixel)
        # Keeps the trefoil's black gaps about a pixel wide at the middle sizes; the smallest has its
        # own bolder proportions instead.
        self.gap = 0.0 if size <= 16 else max(0.0, 0.9 * pixel - 0.02)
        start = self.lens + 0.2
        self.handle_from = (start, start)
        self.handle_to = (self.handle_end, self.handle_end)

    def colour(self, x, y):
        """Returns the RGB colour at (x, y), or None where the background shows."""
        dx, dy = x - self.lens, y - self.lens
        r = math.hypot(dx, dy)
        if r <= self.rim_inner:
            return self.sign(dx, dy, r)
        if r <= self.rim_outer:
            return self.rim(dx, dy)
        if r <= self.rim_outer + self.outline:
            return BLACK
        return self.handle(x, y)

    def sign(self, dx, dy, r):
        yellow = self.shaded(dx, dy)
        if r <= self.centre:
            return BLACK
        if r <= self.ring_outer:
            return yellow
        if r < self.blade_inner or r > self.blade_outer:
            return BLACK
        # Blades point down, upper left and upper right, 60 degrees wide with 60 degree gaps.
        angle = math.atan2(dy, dx) - math.pi / 2
        offset = abs((angle + math.pi / 3) % (2 * math.pi / 3) - math.pi / 3)
        half = self.blade_half_angle - self.gap / r
        return yellow if offset <= half else BLACK

    def rim(self, dx, dy):
        # A gentle bevel: lighter towards the top left, where the light falls.
        light = (-(dx + dy) / math.sqrt(2)) / self.rim_outer
        return lerp(YELLOW, (255, 236, 90), smoothstep(0.2, 1.0, light) * 0.8)

    def shaded(self, dx, dy):
        # The upper left part of the sign takes the paler yellow-green, as if lit through the glass.
        along = (-(dx + dy) / math.sqrt(2)) / self.rim_inner
        return lerp(YELLOW, PALE, smoothstep(-0.05, 0.35, along))

    def handle(self, x, y):
        (ax, ay), (bx, by) = self.handle_from, self.handle_to
        vx, vy = bx - ax, by - ay
        length2 = vx * vx + vy * vy
        t = max(0.0, min(1.0, ((x - ax) * vx + (y - ay) * vy) / length2))
        px, py = ax + t * vx, ay + t * vy
        distance = math.hypot(x - px, y - py)
        if distance > self.handle_half_width + self.outline:
            return None
        if distance > self.handle_half_width:
            return BLACK
        # Rounded look: lit along one side of its length, darker on the other.
        side = ((x - px) * vy - (y - py) * vx) / math.sqrt(length2) / self.handle_half_width
        if side < 0:
            return lerp(GREY, GREY_LIGHT, smoothstep(0.0, 0.7, -side) * (1 - abs(side) ** 4))
        return lerp(GREY, GREY_DARK, smoothstep(0.2, 1.0, side))


def render(size):
    """Returns rows of RGBA bytes, each pixel the average of a grid of samples."""
    drawing = Drawing(size)
    grid = 8 if size <= 64 else 4
    offsets = [(i + 0.5) / grid for i in range(grid)]
    samples = grid * grid
    rows = []
    for py in range(size):
        row = bytearray()
        for px in range(size):
            red = green = blue = covered = 0.0
            for oy in offsets:
                y = (py + oy) / size
                for ox in offsets:
                    colour = drawing.colour((px + ox) / size, y)
                    if colour is not None:
                        red += colour[0]
                        green += colour[1]
                        blue += colour[2]
                        covered += 1
            if covered:
                row += bytes((round(red / covered), round(green / covered), round(blue / covered),
                              round(255 * covered / samples)))
            else:
                row += bytes(4)
        rows.append(bytes(row))
    return rows


def png(size, rows):
    def chunk(kind, data):
        body = kind + data
        return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))

    header = struct.pack(">IIBBBBB", size, size, 8, 6, 0, 0, 0)  # 8-bit RGBA
    raw = b"".join(b"\x00" + row for row in rows)
    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(raw, 9)) +
            chunk(b"IEND", b""))


def ico(images):
    """Packs (size, png bytes) pairs, ascending, into an icon container."""
    directory = struct.pack("<HHH", 0, 1, len(images))
    offset = len(directory) + 16 * len(images)
    entries, data = b"", b""
    for size, image in images:
        side = 0 if size >= 256 else size
        entries += struct.pack("<BBBBHHII", side, side, 0, 0, 1, 32, len(image), offset + len(data))
        data += image
    return directory + entries + data


def hex_colour(colour):
    return "#%02x%02x%02x" % tuple(round(c) for c in colour)


def svg():
    """The drawing of the large sizes as SVG text, on a 256-unit square: the same shapes as
    Drawing.colour, the shading as gradients along the same directions."""
    d = Drawing(256)
    side = 256.0
    centre = d.lens * side

    def point(radius, angle):
        return (centre + radius * side * math.cos(angle), centre + radius * side * math.sin(angle))

    blades = []
    for middle in (math.pi / 2, math.pi / 2 + 2 * math.pi / 3, math.pi / 2 - 2 * math.pi / 3):
        start, end = middle - d.blade_half_angle, middle + d.blade_half_angle
        outer_start, outer_end = point(d.blade_outer, start), point(d.blade_outer, end)
        inner_end, inner_start = point(d.blade_inner, end), point(d.blade_inner, start)
        blades.append("M%.2f %.2fA%.2f %.2f 0 0 1 %.2f %.2fL%.2f %.2fA%.2f %.2f 0 0 0 %.2f %.2fZ" % (
            *outer_start, d.blade_outer * side, d.blade_outer * side, *outer_end, *inner_end,
            d.blade_inner * side, d.blade_inner * side, *inner_start))
    (ax, ay), (bx, by) = d.handle_from, d.handle_to
    light_end = lerp((255, 236, 90), YELLOW, 0.2)
    return f"""<?xml version="1.0" encoding="UTF-8"?>
<svg xmlns="http://www.w3.org/2000/svg" width="256" height="256" viewBox="0 0 256 256">
  <defs>
    <linearGradient id="rim" x1="0" y1="0" x2="1" y2="1">
      <stop offset="0" stop-color="{hex_colour(light_end)}"/>
      <stop offset="0.45" stop-color="{hex_colour(YELLOW)}"/>
    </linearGradient>
    <linearGradient id="sign" x1="0" y1="0" x2="1" y2="1">
      <stop offset="0.25" stop-color="{hex_colour(PALE)}"/>
      <stop offset="0.5" stop-color="{hex_colour(YELLOW)}"/>
    </linearGradient>
    <linearGradient id="handle" gradientUnits="userSpaceOnUse" x1="{(ax + d.handle_half_width) * side:.2f}"
        y1="{(ay - d.handle_half_width) * side:.2f}" x2="{(ax - d.handle_half_width) * side:.2f}"
        y2="{(ay + d.handle_half_width) * side:.2f}">
      <stop offset="0" stop-color="{hex_colour(GREY_LIGHT)}"/>
      <stop offset="0.5" stop-color="{hex_colour(GREY)}"/>
      <stop offset="1" stop-color="{hex_colour(GREY_DARK)}"/>
    </linearGradient>
  </defs>
  <g stroke-linecap="round">
    <line x1="{ax * side:.2f}" y1="{ay * side:.2f}" x2="{bx * side:.2f}" y2="{by * side:.2f}"
        stroke="{hex_colour(BLACK)}" stroke-width="{2 * (d.handle_half_width + d.outline) * side:.2f}"/>
    <line x1="{ax * side:.2f}" y1="{ay * side:.2f}" x2="{bx * side:.2f}" y2="{by * side:.2f}"
        stroke="url(#handle)" stroke-width="{2 * d.handle_half_width * side:.2f}"/>
  </g>
  <circle cx="{centre:.2f}" cy="{centre:.2f}" r="{(d.rim_outer + d.outline) * side:.2f}" fill="{hex_colour(BLACK)}"/>
  <circle cx="{centre:.2f}" cy="{centre:.2f}" r="{d.rim_outer * side:.2f}" fill="url(#rim)"/>
  <circle cx="{centre:.2f}" cy="{centre:.2f}" r="{d.rim_inner * side:.2f}" fill="{hex_colour(BLACK)}"/>
  <g fill="url(#sign)">
    <path d="{''.join(blades)}"/>
    <circle cx="{centre:.2f}" cy="{centre:.2f}" r="{d.ring_outer * side:.2f}"/>
  </g>
  <circle cx="{centre:.2f}" cy="{centre:.2f}" r="{d.centre * side:.2f}" fill="{hex_colour(BLACK)}"/>
</svg>
"""


def main():
    if sys.argv[1:2] == ["--svg"]:
        pathlib.Path(sys.argv[2]).write_text(svg())
        return
    default = pathlib.Path(__file__).resolve().parent.parent / "src" / "assets" / "icon.ico"
    output = pathlib.Path(sys.argv[1]) if len(sys.argv) > 1 else default
    sizes = sorted(int(size) for size in sys.argv[2:]) or SIZES
    images = [(size, png(size, render(size))) for size in sizes]
    output.write_bytes(ico(images))
    print(f"{output}: {output.stat().st_size} bytes")


if __name__ == "__main__":
    main()
