#!/usr/bin/env python3
"""velmar-cli send of a G-code job of 1-3 MB to the pretend GRBL controller
at the serial line's real pace (115200 baud, 8N1), against an ideal
character-counting streamer on the same controller: the streamer keeps the
controller's 128-byte receive buffer as full as its count allows and sends
each line the moment it fits, and does nothing else (no greeting wait, no
settings, no status reports).

    bench/grbl_stream_bench.py [--cli build/tools/velmar-cli] [--megabytes 1.2]

Motion is not waited for (the controller's planner runs on a virtual clock),
so the wire and the controller's line handling are what is measured: the
line carries 11 520 bytes a second each way. Prints the job's size, both wall
times, velmar-cli's opening (send --command '$I', the same opening and one
line) and the ratios."""
import argparse
import json
import os
import random
import signal
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "tests", "tools"))
from grbl_pretend import GrblClient  # noqa: E402
import testbmp  # noqa: E402

BAUD = 115200


class Controller:
    """The pretend controller in a process of its own, as velmar-cli meets
    it: the streamer measured must not share its interpreter."""

    def __init__(self, work):
        self.report = os.path.join(work, "report.json")
        self.process = subprocess.Popen([sys.executable, os.path.join(HERE, "..", "tests", "tools", "grbl_pretend.py"),
                                         "--baud", str(BAUD), "--report", self.report],
                                        stdout=subprocess.PIPE, text=True)
        self.path = self.process.stdout.readline().strip()

    def close(self):
        self.process.send_signal(signal.SIGTERM)
        self.process.wait(30)
        with open(self.report) as f:
            return json.load(f)


def ideal(work, lines):
    grbl = Controller(work)
    client = GrblClient(grbl.path)
    client.lines_until(lambda l: l.startswith("Grbl "), 5)
    began = time.monotonic()
    answers = client.stream(lines, timeout=3600)
    took = time.monotonic() - began
    client.close()
    report = grbl.close()
    assert all(a == "ok" for a in answers) and not report["errors"], "an error from the controller"
    return took, report["most_in_rx"]


def velmar(work, cli, *args):
    grbl = Controller(work)
    began = time.monotonic()
    done = subprocess.run([cli, "send", *args, "--port", grbl.path], capture_output=True, text=True)
    took = time.monotonic() - began
    report = grbl.close()
    assert done.returncode == 0 and not report["errors"], done.stderr
    return took, report["most_in_rx"], done.stderr.strip().splitlines()[0]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--cli", default=os.path.join(os.path.dirname(HERE), "build", "tools", "velmar-cli"))
    parser.add_argument("--megabytes", type=float, default=1.2, help="about how large a job")
    args = parser.parse_args()
    with tempfile.TemporaryDirectory() as work:
        os.environ["XDG_DATA_HOME"] = os.path.join(work, "data")
        # A grey picture whose power changes every few pixels: short lines,
        # as a photo's are. Its size follows --megabytes (about 3 bytes a pixel).
        pixels = int(args.megabytes * 1e6 / 3)
        width = 400
        height = max(10, pixels // width)
        rng = random.Random(7)
        rows = []
        for y in range(height):
            row, level = [], 128
            for x in range(width):
                if x % 3 == 0:
                    level = rng.randrange(0, 256, 16)
                row.append((level,) * 3)
            rows.append(row)
        picture = os.path.join(work, "photo.bmp")
        testbmp.write(picture, rows)
        job = os.path.join(work, "photo.nc")
        subprocess.run([args.cli, "compile", picture, "--machine", "grbl", "--step", "0.1", "--pixel", "1",
                        "--mode", "gray", "-o", job], check=True, capture_output=True)
        lines = open(job).read().split("\n")[:-1]
        size = sum(len(l) + 1 for l in lines)
        print(f"job: {len(lines)} lines, {size} bytes ({size / 1e6:.2f} MB); "
              f"the bytes alone take {size * 10 / BAUD:.1f} s at {BAUD} baud", flush=True)
        opening, _, _ = velmar(work, args.cli, "--command", "$I")
        print(f"velmar-cli send --command '$I' (the opening and one line): {opening:.2f} s", flush=True)
        ours, ours_most, said = velmar(work, args.cli, job)
        print(f"velmar-cli send: {ours:.1f} s, the receive buffer held at most {ours_most} bytes ({said})", flush=True)
        best, best_most = ideal(work, lines)
        print(f"ideal streamer: {best:.1f} s, the receive buffer held at most {best_most} bytes", flush=True)
        wire = size * 10 / BAUD
        print(f"velmar-cli / ideal: {ours / best:.3f}; without the opening: {(ours - opening) / best:.3f}")
        print(f"against the bytes' own time on the line: velmar-cli without the opening "
              f"{(ours - opening) / wire:.3f}, ideal {best / wire:.3f}")


if __name__ == "__main__":
    main()
