#!/usr/bin/env python3
"""Writes the sample Telvo files that telacct reads: HOSTS.DB (511-byte host
records), TELVO.RAT (one 104-byte rates record of 6-byte reals) and Feb-92.LOG,
a month's connection log with CR LF line ends.

Run it in examples/ (or pass a directory) to regenerate them:
    python3 examples/make_telacct_examples.py [DIRECTORY]
"""

import math
import os
import struct
import sys

HOST_RECORD_SIZE = 511

# Host number (position in HOSTS.DB), connect speed, name.
HOSTS = [
    (2400, "Telvo Information Service"),
    (1200, "Harbor Valley BBS"),
    (9600, "Metro Data Exchange"),
    (300, "Old Town Line"),
    (14400, "Northern Lights Online"),
]


def host_record(speed, name):
    """One HOSTS.DB record; the bytes telacct does not read are kept plausible."""
    record = bytearray(HOST_RECORD_SIZE)
    record[0] = 1  # in use
    struct.pack_into("<H", record, 3, speed)
    encoded = name.encode("cp437")
    record[7] = len(encoded)
    record[8 : 8 + len(encoded)] = encoded
    return bytes(record)


def six_byte_real(value):
    """The nearest 6-byte real: exponent byte biased by 129, then 39 fraction
    bits and the sign as a 40-bit little-endian number."""
    if value == 0:
        return bytes(6)
    mantissa, exponent = math.frexp(abs(value))
    fraction = round((mantissa * 2 - 1) * 2**39)  # ties to even
    if fraction == 2**39:
        fraction, exponent = 0, exponent + 1
    bits = fraction | (1 << 39 if value < 0 else 0)
    return bytes([exponent - 1 + 129]) + bits.to_bytes(5, "little")


def seconds(text):
    hours, minutes, secs = (int(part) for part in text.split(":"))
    return hours * 3600 + minutes * 60 + secs


# Per speed: prime hourly rate, prime surcharge, non-prime rate, non-prime surcharge.
RATES = [
    (6.00, 0.30, 4.50, 0.30),    # 300 bps
    (12.50, 0.30, 8.00, 0.30),   # 1200 bps
    (12.50, 0.30, 8.00, 0.30),   # 2400 bps
    (22.50, 0.30, 15.00, 0.30),  # 9600 bps and every other speed
]
PRIME_STARTS = "08:00:00"
PRIME_ENDS = "19:00:00"


def rates_record():
    data = b"".join(six_byte_real(value) for tier in RATES for value in tier)
    data += struct.pack("<ii", seconds(PRIME_STARTS), seconds(PRIME_ENDS))
    assert len(data) == 104
    return data


# February 1992: the 1st, 8th, 15th, 22nd and 29th are Saturdays.
LOG = """\
; Telvo connection log, February 1992
$ Auto session: Telvo Information Service (1) 03-Feb-92 09:15:04
%PCHARDWARE 00:12:34
%MODEMS 00:04:10
! 00:18:02
$ Auto session: Harbor Valley BBS (2) 03-Feb-92 20:31:45
 MODEMS 00:06:40
! 00:07:15
@ Terminal session 00:05:10
$ Auto session: Metro Data Exchange (3) 05-Feb-92 18:59:30
%PCHARDWARE 00:40:00
%SHAREWARE 01:10:00
! 01:55:20
$ Auto session: Telvo Information Service (1) 08-Feb-92 11:00:00
%GAMES 00:20:00
! 00:21:09
$ Auto session: Old Town Line (4) 09-Feb-92 15:12:00
%SHAREWARE 00:09:30
! 00:10:05
$ Auto session: Northern Lights Online (5) 12-Feb-92 07:59:59
%TRAVEL 00:02:20
! 00:03:00
$ Auto session: Northern Lights Online (5) 12-Feb-92 08:00:00
%TRAVEL 00:14:00
! 00:15:01
$ Redial after line drop 12-Feb-92 08:16:30
! 00:00:09
; the reader could not tell the host of this call
$ Auto session: unlisted host (9) 14-Feb-92 12:00:00
! 00:02:11
$ Auto session: Telvo Information Service (1) 19-Feb-92 19:00:00
%PCHARDWARE 00:07:45
%MODEMS 00:01:30
%GAMES 00:03:00
! 00:13:40
@ Manual download 00:11:00
$ Auto session: Metro Data Exchange (3) 22-Feb-92 23:40:00
%SHAREWARE 02:30:00
! 02:34:59
$ Auto session: Harbor Valley BBS (2) 25-Feb-92 10:05:00
%MODEMS 00:30:12
%ASTRONOMY 00:08:00
! 00:40:44
$ Auto session: Telvo Information Service (1) 29-Feb-92 09:00:00
%ASTRONOMY 00:25:00
! 00:26:30
"""


def main():
    directory = sys.argv[1] if len(sys.argv) > 1 else os.path.dirname(os.path.abspath(__file__))
    files = {
        "HOSTS.DB": b"".join(host_record(speed, name) for speed, name in HOSTS),
        "TELVO.RAT": rates_record(),
        "Feb-92.LOG": LOG.replace("\n", "\r\n").encode("cp437"),
    }
    for name, data in files.items():
        with open(os.path.join(directory, name), "wb") as out:
            out.write(data)


if __name__ == "__main__":
    main()
