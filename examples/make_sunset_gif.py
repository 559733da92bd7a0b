#!/usr/bin/env python3
"""Writes SUNSET.GIF, the sample picture for gifview: 320 x 200, 256 colours."""
import math
import struct
import sys

W, H = 320, 200


def palette():
    colours = []
    for i in range(192):  # the sky and the sun
        t = i / 191
        colours.append((int(255 * min(1, 0.2 + 1.2 * t)), min(255, int(255 * max(0, min(1, t * t * 1.1)))),
                        min(255, int(255 * max(0, 0.45 - 0.6 * t) + 40 * (1 - t)))))
    for i in range(64):  # the sea
        t = i / 63
        colours.append((int(10 + 40 * t), int(40 + 90 * t), int(90 + 140 * t)))
    return colours


def pixels():
    out = bytearray(W * H)
    for y in range(H):
        for x in range(W):
            if y < 130:
                d = math.hypot(x - 160, (y - 118) * 1.1)
                c = 191 if d < 38 else int(max(0, min(190, (y / 130) * 170 + (20 if d < 60 else 0))))
            else:
                wave = math.sin(x / 9.0 + y * 0.7) * 0.5 + 0.5
                reflection = abs(x - 160) < (40 - (y - 130) * 0.3) * (0.6 + 0.4 * wave) and y % 3 != 0
                c = 150 + int(40 * wave) if reflection else 192 + int(((y - 130) / 70) * 50 + wave * 13)
            out[y * W + x] = c
    return out


def lzw(data):
    """GIF LZW with minimum code size 8: (code, width) pairs."""
    codes, size, next_free, table = [(256, 9)], 9, 258, {}
    current = data[0]
    for byte in data[1:]:
        if (current, byte) in table:
            current = table[(current, byte)]
            continue
        codes.append((current, size))
        if next_free < 4096:
            table[(current, byte)] = next_free
            next_free += 1
            if next_free > (1 << size) and size < 12:
                size += 1
        else:
            codes.append((256, size))
            table, next_free, size = {}, 258, 9
        current = byte
    codes += [(current, size), (257, size)]
    packed, bits, count = bytearray(), 0, 0
    for code, width in codes:
        bits |= code << count
        count += width
        while count >= 8:
            packed.append(bits & 255)
            bits >>= 8
            count -= 8
    if count:
        packed.append(bits & 255)
    return packed


def main(path):
    gif = bytearray(b'GIF89a') + struct.pack('<HHBBB', W, H, 0xF7, 0, 0)
    for colour in palette():
        gif += bytes(colour)
    gif += b'\x2c' + struct.pack('<HHHHB', 0, 0, W, H, 0) + b'\x08'
    data = lzw(pixels())
    for i in range(0, len(data), 255):
        block = data[i:i + 255]
        gif += bytes([len(block)]) + block
    gif += b'\x00\x3b'
    with open(path, 'wb') as f:
        f.write(gif)


if __name__ == '__main__':
    main(sys.argv[1] if len(sys.argv) > 1 else 'SUNSET.GIF')
