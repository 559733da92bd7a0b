#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets (fuzz/seeds/<target>/, and
fuzz/seeds/gif/ for every viewer target) from the example files and from small
pictures built here."""

import pathlib
import struct

ROOT = pathlib.Path(__file__).resolve().parents[2]
SEEDS = ROOT / "fuzz" / "seeds"
EXAMPLES = ROOT / "examples"
SEPARATOR = b"\n==> next file <==\n"


def example(name):
    return (EXAMPLES / name).read_bytes()


def lzw(indices, min_code_size):
    """GIF LZW: clear code first, end code last, codes packed LSB first."""
    clear, end = 1 << min_code_size, (1 << min_code_size) + 1
    table = {bytes([i]): i for i in range(clear)}
    next_code, width = end + 1, min_code_size + 1
    codes = [(clear, width)]
    prefix = b""
    for index in indices:
        candidate = prefix + bytes([index])
        if candidate in table:
            prefix = candidate
            continue
        codes.append((table[prefix], width))
        if next_code < 4096:
            table[candidate] = next_code
            next_code += 1
            if next_code > (1 << width) and width < 12:
                width += 1
        else:
            codes.append((clear, width))
            table = {bytes([i]): i for i in range(clear)}
            next_code, width = end + 1, min_code_size + 1
        prefix = bytes([index])
    if prefix:
        codes.append((table[prefix], width))
    codes.append((end, width))
    bits, count, out = 0, 0, bytearray()
    for code, size in codes:
        bits |= code << count
        count += size
        while count >= 8:
            out.append(bits & 0xFF)
            bits >>= 8
            count -= 8
    if count:
        out.append(bits & 0xFF)
    blocks = bytearray([min_code_size])
    for at in range(0, len(out), 255):
        chunk = out[at:at + 255]
        blocks += bytes([len(chunk)]) + chunk
    return bytes(blocks + b"\0")


def colour_table(count):
    return b"".join(bytes([(i * 37) & 0xFF, (i * 91) & 0xFF, (i * 151) & 0xFF]) for i in range(count))


def image(left, top, width, height, bits, interlaced=False, local_bits=0):
    pixels = [(x * 3 + y * 5) % (1 << bits) for y in range(height) for x in range(width)]
    flags = (0x40 if interlaced else 0) | ((0x80 | (local_bits - 1)) if local_bits else 0)
    descriptor = b"," + struct.pack("<HHHHB", left, top, width, height, flags)
    local = colour_table(1 << local_bits) if local_bits else b""
    return descriptor + local + lzw(pixels, max(2, bits))


def gif(width, height, global_bits, body, version=b"89a"):
    flags = (0x80 | 0x70 | (global_bits - 1)) if global_bits else 0
    head = b"GIF" + version + struct.pack("<HHBBB", width, height, flags, 0, 0)
    return head + (colour_table(1 << global_bits) if global_bits else b"") + body + b";"


def pictures():
    gce = b"!\xf9\x04\x05\x0a\x00\x01\x00"
    comment = b"!\xfe\x05hello\x00"
    application = b"!\xff\x0bNETSCAPE2.0\x03\x01\x00\x00\x00"
    return {
        "one_pixel.gif": gif(1, 1, 1, image(0, 0, 1, 1, 1), b"87a"),
        "ramp_16.gif": gif(32, 8, 4, image(0, 0, 32, 8, 4)),
        "interlaced_256.gif": gif(40, 30, 8, image(0, 0, 40, 30, 8, interlaced=True)),
        "local_table.gif": gif(20, 20, 0, image(2, 3, 16, 10, 3, local_bits=3)),
        "extensions_two_images.gif": gif(64, 48, 2, gce + comment + application + image(0, 0, 64, 24, 2)
                                         + gce + image(0, 24, 64, 24, 2, local_bits=4)),
        "wide_640.gif": gif(640, 4, 8, image(0, 0, 640, 4, 8)),
        "doubled_378x240.gif": gif(378, 240, 4, image(0, 0, 378, 6, 4)),
        "screen_640x480.gif": gif(640, 480, 8, image(300, 200, 40, 40, 8)),
        "screen_800x600.gif": gif(800, 600, 8, image(0, 590, 800, 10, 8)),
        "screen_1024x768.gif": gif(1024, 768, 4, image(1000, 0, 24, 768, 4)),
        "cut_short.gif": gif(16, 16, 2, image(0, 0, 16, 16, 2))[:40],
    }


def write(target, name, data):
    directory = SEEDS / target
    directory.mkdir(parents=True, exist_ok=True)
    (directory / name).write_bytes(data)


def main():
    hosts, rates, log = example("HOSTS.DB"), example("TELVO.RAT"), example("Feb-92.LOG")
    write("telacct_log_fuzzer", "example.log", log)
    write("telacct_files_fuzzer", "example", SEPARATOR.join([hosts, rates, log]))
    write("telacct_files_fuzzer", "no_rates", SEPARATOR.join([hosts, b"", log]))
    write("telacct_files_fuzzer", "one_host", SEPARATOR.join([hosts[:511], rates, log]))
    write("outxlat_fuzzer", "example.snd", example("OUTBOX.SND"))
    write("bookord_fuzzer", "example.db", example("ADDRBOOK.DB"))
    write("bookimp_fuzzer", "example.cis", example("USERID.CIS"))
    write("bookimp_fuzzer", "onto_book", example("USERID.CIS") + SEPARATOR + example("ADDRBOOK.DB").rstrip(b"\r\n"))
    write("libcut_fuzzer", "example.cat", example("IBMSYS.CAT"))
    # Shared by the viewer's targets, one per adapter.
    for name, data in pictures().items():
        write("gif", name, data)


if __name__ == "__main__":
    main()
