#!/usr/bin/env python3
"""Writes each PNG image of an ICO as OUTPUT/NxN/apps/NAME.png, the layout of an icon theme.

The tray icon is one ICO of PNG images (tools/draw_icon.py), so the desktop's icons are those very
images, byte for byte.

Usage: tools/icon_pngs.py ICO OUTPUT NAME
"""

import pathlib
import struct
import sys

PNG_SIGNATURE = b"\x89PNG\r\n\x1a\n"


def png_images(data):
    """Yields (side, PNG bytes) for each image of the ICO."""
    reserved, kind, count = struct.unpack_from("<HHH", data)
    if reserved != 0 or kind != 1:
        raise ValueError("not an icon file")
    for index in range(count):
        width, _, _, _, _, _, size, offset = struct.unpack_from("<BBBBHHII", data, 6 + 16 * index)
        image = data[offset:offset + size]
        if not image.startswith(PNG_SIGNATURE):
            raise ValueError("image %d is not a PNG" % index)
        yield width or 256, image


def write_theme(ico, output, name):
    for side, image in png_images(pathlib.Path(ico).read_bytes()):
        folder = pathlib.Path(output, "%dx%d" % (side, side), "apps")
        folder.mkdir(parents=True, exist_ok=True)
        (folder / (name + ".png")).write_bytes(image)


def main():
    write_theme(*sys.argv[1:4])


if __name__ == "__main__":
    main()
