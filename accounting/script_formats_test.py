#!/usr/bin/env python3
"""telacct --format=csv and --format=json give the totals the report shows,
read back with Python's own csv and json parsers: on the sample directory and
on random Telvo directories (hosts, rates and logs made up from a seed).

    accounting/script_formats_test.py TELACCT SOURCE_DIR [RUNS]
"""

import csv
import io
import json
import os
import random
import re
import shutil
import subprocess
import sys
import tempfile

telacct, source = sys.argv[1], sys.argv[2]
runs = int(sys.argv[3]) if len(sys.argv) > 3 else 150
sys.path.insert(0, os.path.join(source, "examples"))
import make_telacct_examples as examples  # noqa: E402  (the record encoders)

CSV_HEADER = ["kind", "name", "host_number", "prime_seconds", "prime_cost", "non_prime_seconds",
              "non_prime_cost", "seconds", "cost"]
HOST_LINE = re.compile(rb"^  (.*?) *(\S+) +(-?\d+\.\d\d) +(\S+) +(-?\d+\.\d\d)$", re.DOTALL)
TOTALS_LINE = re.compile(rb"^Totals: +(\S+) +(-?\d+\.\d\d) +(\S+) +(-?\d+\.\d\d)$")
failures = []


def fail(where, what):
    failures.append(f"{where}: {what}")


def text_of(name):
    """A name as the machine formats write it: UTF-8 as it is, else code page 437."""
    try:
        return name.decode("utf-8")
    except UnicodeDecodeError:
        return name.decode("cp437")


def seconds_of(duration):
    """A duration as the report shows it: h:mm:ss without leading zeros."""
    value = 0
    for part in duration.split(b":"):
        value = value * 60 + int(part)
    return value


def read_report(stdout):
    """The totals of the fixed report (after the banner and the progress line)."""
    lines = stdout.split(b"\r\n")
    assert lines[-1] == b"", "the report ends with CR LF"
    lines = lines[3:-1]
    report = {"online": seconds_of(lines[0].split(b":", 1)[1].strip()),
              "non_auto": seconds_of(lines[1].split(b":", 1)[1].strip()),
              "hosts": [], "forums": []}
    at = 4
    while not lines[at].startswith(b" " * 42 + b"-"):
        match = HOST_LINE.match(lines[at])
        report["hosts"].append((match.group(1), seconds_of(match.group(2)), match.group(3).decode(),
                                seconds_of(match.group(4)), match.group(5).decode()))
        at += 1
    match = TOTALS_LINE.match(lines[at + 1])
    report["totals"] = (seconds_of(match.group(1)), match.group(2).decode(),
                        seconds_of(match.group(3)), match.group(4).decode())
    report["cost"] = lines[at + 2].split(b"$", 1)[1].decode()
    assert lines[at + 4] == b"Time by forum:"
    for line in lines[at + 5:]:
        for entry in (line[0:32], line[37:69]):
            if entry:
                report["forums"].append((entry[2:24].rstrip(b" "), seconds_of(entry[24:32].strip())))
    return report


def check_csv(where, data, report, names):
    if not data.endswith(b"\r\n") or b"\n" in data.replace(b"\r\n", b""):
        fail(where, "CSV lines must end in CR LF")
    rows = list(csv.reader(io.StringIO(data.decode("utf-8"), newline="")))
    if rows[0] != CSV_HEADER:
        return fail(where, f"CSV header {rows[0]}")
    hosts = [row for row in rows if row[0] == "host"]
    kinds = [row[0] for row in rows[1:]]
    expected_kinds = ["host"] * len(report["hosts"]) + ["total", "non_auto"] + ["forum"] * len(report["forums"])
    if kinds != expected_kinds:
        return fail(where, f"CSV rows {kinds}")
    for row, shown, name in zip(hosts, report["hosts"], names):
        expected = [name if name is not None else "", row[2], str(shown[1]), shown[2], str(shown[3]), shown[4],
                    str(shown[1] + shown[3]), ""]
        if row[1:] != expected:
            fail(where, f"CSV host {row} against {shown}")
    total = rows[1 + len(hosts)]
    prime, prime_cost, non_prime, non_prime_cost = report["totals"]
    if total != ["total", "", "", str(prime), prime_cost, str(non_prime), non_prime_cost, str(report["online"]),
                 report["cost"]]:
        fail(where, f"CSV total {total}")
    if rows[2 + len(hosts)] != ["non_auto", "", "", "", "", "", "", str(report["non_auto"]), ""]:
        fail(where, f"CSV non_auto {rows[2 + len(hosts)]}")
    forums = [(row[1], int(row[7])) for row in rows[3 + len(hosts):]]
    if forums != [(text_of(name), seconds) for name, seconds in report["forums"]]:
        fail(where, f"CSV forums {forums}")


def check_json(where, data, report, names):
    if b"\r" in data or not data.endswith(b"}\n"):
        fail(where, "JSON must be one object with LF line ends")
    totals = json.loads(data.decode("utf-8"))
    if totals["online_seconds"] != report["online"] or totals["non_auto_seconds"] != report["non_auto"]:
        fail(where, "JSON times")
    hosts = [(host["name"], host["prime_seconds"], f"{host['prime_cost']:.2f}", host["non_prime_seconds"],
              f"{host['non_prime_cost']:.2f}") for host in totals["hosts"]]
    expected = [(name, prime, prime_cost, non_prime, non_prime_cost)
                for name, (_, prime, prime_cost, non_prime, non_prime_cost) in zip(names, report["hosts"])]
    if hosts != expected:
        fail(where, f"JSON hosts {hosts} against {expected}")
    t = totals["totals"]
    if ((t["prime_seconds"], f"{t['prime_cost']:.2f}", t["non_prime_seconds"], f"{t['non_prime_cost']:.2f}")
            != report["totals"] or f"{t['cost']:.2f}" != report["cost"]):
        fail(where, f"JSON totals {t}")
    forums = [(forum["name"], forum["seconds"]) for forum in totals["forums"]]
    if forums != [(text_of(name), seconds) for name, seconds in report["forums"]]:
        fail(where, f"JSON forums {forums}")


def run(directory, arguments, log_bytes=None):
    result = subprocess.run([telacct] + arguments, cwd=directory, input=log_bytes, capture_output=True, timeout=60)
    if result.returncode != 0 or result.stderr:
        raise RuntimeError(f"telacct {arguments}: exit {result.returncode}, {result.stderr!r}")
    return result.stdout


def run_trickled(directory, arguments, log_bytes, piece=777):
    """telacct reading a pipe that brings the log a few bytes at a time."""
    process = subprocess.Popen([telacct] + arguments, cwd=directory, stdin=subprocess.PIPE,
                               stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    for at in range(0, len(log_bytes), piece):
        process.stdin.write(log_bytes[at:at + piece])
        process.stdin.flush()
    process.stdin.close()
    stdout, stderr = process.stdout.read(), process.stderr.read()  # a few lines: no pipe fills
    process.wait(timeout=60)
    if process.returncode != 0 or stderr:
        raise RuntimeError(f"telacct {arguments}: exit {process.returncode}, {stderr!r}")
    return stdout


def check_directory(where, directory, log_name, log_bytes):
    """The report from the named log, CSV and JSON from the same log through a pipe."""
    report = read_report(run(directory, ["--log=" + log_name]))
    # The report does not tell a host without a record from one named
    # "<Unknown>"; the host table does.
    hosts_db = open(os.path.join(directory, "HOSTS.DB"), "rb").read()
    names = []
    for shown in report["hosts"]:
        names.append(None if shown[0] == b"<Unknown>" and b"<Unknown>" not in hosts_db else text_of(shown[0]))
    check_csv(where, run(directory, ["--format=csv", "--log=-"], log_bytes), report, names)
    check_json(where, run(directory, ["--log=-", "--format=json"], log_bytes), report, names)


# Any byte but the line ends and Ctrl-Z, which end a log line or the log.
NAME_BYTES = (b"abcXYZ019 ,\"';=-_()<>\\/" + bytes(range(0x80, 0x100)) +
              bytes(b for b in range(0x20) if b not in b"\r\n\x1a") + b"\x7f")
WORDS = ["Telvo", "BBS", "Caf\u00e9", "\u00dcber", "\u65e5\u672c", "Line, \"quoted\""]
MONTHS = ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"]


def random_name(rng, longest):
    if rng.random() < 0.4:
        name = " ".join(rng.choice(WORDS) for _ in range(rng.randint(1, 3))).encode("utf-8")[:longest]
        try:
            name.decode("utf-8")
        except UnicodeDecodeError:
            name = b"Cut"  # a UTF-8 word cut in two
    else:
        name = bytes(rng.choice(NAME_BYTES) for _ in range(rng.randint(1, longest)))
    name = name.strip(b" ")
    return name or b"x"


def clock(rng, hours=3):
    return f"{rng.randint(0, hours):02d}:{rng.randint(0, 59):02d}:{rng.randint(0, 59):02d}"


def random_telvo(rng, directory):
    host_count = rng.randint(0, 8)
    hosts = []
    for _ in range(host_count):
        record = bytearray(examples.HOST_RECORD_SIZE)
        name = random_name(rng, 40)  # the report keeps its columns
        record[3:5] = rng.choice([300, 1200, 2400, 9600, 4800, 0]).to_bytes(2, "little")
        record[7] = len(name)
        record[8:8 + len(name)] = name
        hosts.append(bytes(record))
    open(os.path.join(directory, "HOSTS.DB"), "wb").write(b"".join(hosts))
    rates = b"".join(examples.six_byte_real(round(rng.uniform(0, 40), 2)) for _ in range(16))
    starts = rng.randint(0, 12 * 3600)
    rates += starts.to_bytes(4, "little") + rng.randint(starts, 86399).to_bytes(4, "little")
    open(os.path.join(directory, "TELVO.RAT"), "wb").write(rates)

    forums = [random_name(rng, 24).replace(b" ", b"_") for _ in range(rng.randint(0, 12))]
    lines = []
    for _ in range(rng.randint(0, 300)):
        kind = rng.random()
        if kind < 0.15:
            host = rng.randint(0, host_count + 2)
            number = rng.choice([f"({host})", f"({host})", "(x)", ""])
            day = f"{rng.randint(1, 28):02d}-{rng.choice(MONTHS)}-{rng.randint(90, 99)}"
            lines.append(f"$ Session {number} {day} {clock(rng, 23)}".encode())
        elif kind < 0.5:
            lines.append(b"! " + clock(rng).encode())
        elif kind < 0.75 and forums:
            # Below an hour each, so that no forum reaches the 100 hours that widen its column.
            lines.append(rng.choice([b"%", b" "]) + rng.choice(forums) + b" " + clock(rng, 0).encode())
        elif kind < 0.85:
            lines.append(b"@ manual " + clock(rng).encode())
        else:
            lines.append(rng.choice([b"; a comment", b"# other", b"", b"!", b"%ALONE"]))
    line_end = rng.choice([b"\r\n", b"\n"])
    return b"".join(line + line_end for line in lines)


def main():
    with tempfile.TemporaryDirectory() as scratch:
        # The runs keep any state of theirs in the scratch folder, never in the machine's home.
        os.environ["HOME"] = os.path.join(scratch, "home")
        os.environ["XDG_STATE_HOME"] = os.path.join(scratch, "home", "state")
        sample = os.path.join(scratch, "examples")
        shutil.copytree(os.path.join(source, "examples"), sample)
        sample_log = open(os.path.join(sample, "Feb-92.LOG"), "rb").read()
        check_directory("examples", sample, "Feb-92.LOG", sample_log)
        # A long log through a pipe in small pieces reads as the same log from a file.
        long_log = sample_log * 3000
        open(os.path.join(sample, "long.log"), "wb").write(long_log)
        if run_trickled(sample, ["--format=json", "--log=-"], long_log) != run(sample, ["--format=json",
                                                                                       "--log=long.log"]):
            fail("examples", "a long log through a pipe in small pieces")
        for seed in range(runs):
            rng = random.Random(seed)
            directory = os.path.join(scratch, f"random-{seed}")
            os.mkdir(directory)
            log = random_telvo(rng, directory)
            open(os.path.join(directory, "month.log"), "wb").write(log)
            check_directory(f"seed {seed}", directory, "month.log", log)
            shutil.rmtree(directory)
    for failure in failures[:20]:
        print(failure)
    if failures:
        print(f"{len(failures)} differences")
        return 1
    print(f"the CSV and JSON of the sample and of {runs} random logs agree with the report")
    return 0


sys.exit(main())
