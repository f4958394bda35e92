#!/usr/bin/env python3
"""Draws the meditating figure of the main screen (assets/sprites/xiulian.png): a seated
silhouette inside a soft golden aura. Kept as a script so the artwork can be re-made or tuned
without an image editor."""
import math, struct, sys, zlib

W = H = 420

def png(path, rows):
    def chunk(kind, data):
        c = struct.pack(">I", len(data)) + kind + data
        return c + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)
    raw = b"".join(b"\x00" + bytes(r) for r in rows)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n")
        f.write(chunk(b"IHDR", struct.pack(">IIBBBBB", W, H, 8, 6, 0, 0, 0)))
        f.write(chunk(b"IDAT", zlib.compress(raw, 9)))
        f.write(chunk(b"IEND", b""))

def inside_ellipse(x, y, cx, cy, rx, ry):
    return ((x - cx) / rx) ** 2 + ((y - cy) / ry) ** 2 <= 1

def body(x, y):
    # y grows downwards here. Head, neck, robe (a trapezoid), crossed legs, hands in the lap.
    if inside_ellipse(x, y, 210, 118, 34, 38): return True
    if 196 <= x <= 224 and 150 <= y <= 172: return True
    if 165 <= y <= 300:
        t = (y - 165) / 135
        half = 44 + t * 56
        if abs(x - 210) <= half: return True
    if inside_ellipse(x, y, 210, 312, 128, 40): return True
    return False

def hair_knot(x, y):
    return inside_ellipse(x, y, 210, 78, 16, 13)

rows = []
for y in range(H):
    row = []
    for x in range(W):
        d = math.hypot(x - 210, y - 215) / 205
        # Aura: a golden halo fading out, a brighter ring behind the head.
        a = max(0.0, 1 - d) ** 1.6
        ring = max(0.0, 1 - abs(math.hypot(x - 210, y - 118) - 62) / 8) * 0.9
        r, g, b = 232, 200, 114
        alpha = min(1.0, a * 0.55 + ring)
        if body(x, y) or hair_knot(x, y):
            # Robe shading: lighter towards the top left.
            shade = 0.75 + 0.25 * max(0.0, 1 - math.hypot(x - 170, y - 150) / 260)
            r, g, b = int(64 * shade), int(112 * shade), int(100 * shade)
            alpha = 1.0
            # A thin light edge keeps the silhouette readable on a dark background.
            edge = not (body(x - 3, y) and body(x + 3, y) and body(x, y - 3) and body(x, y + 3))
            if edge and not hair_knot(x, y):
                r, g, b = 150, 196, 170
        row += [r, g, b, int(alpha * 255)]
    rows.append(row)

png(sys.argv[1] if len(sys.argv) > 1 else "assets/sprites/xiulian.png", rows)
