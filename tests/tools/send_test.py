#!/usr/bin/env python3
"""velmar-cli send against a pseudo-terminal that plays the machine.

The machine answers a handshake only once the sender has gone quiet at the
exact byte count where one is due, so a handshake asked for at the wrong
place, or a byte sent before the answer, fails the test.
"""
import os
import select
import signal
import struct
import subprocess
import sys
import tempfile
import time
import tty

CLI = os.environ["VELMAR_CLI"]
FLOW_LIMIT = 64000
STOP_STRINGS = b"U0,0 UF @    "
failures = 0


def check(name, ok, detail=""):
    global failures
    print(("ok   " if ok else "FAIL ") + name + ("" if ok else "  " + detail))
    if not ok:
        failures += 1


def write_bmp(path, width, height):
    # Every other pixel black: many short burn runs, a job of several blocks.
    row = b"".join(b"\0\0\0" if x % 2 == 0 else b"\xff\xff\xff" for x in range(width))
    row += b"\0" * ((4 - len(row) % 4) % 4)
    data = row * height
    header = b"BM" + struct.pack("<IHHI", 54 + len(data), 0, 0, 54)
    dib = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(data), 2835, 2835, 0, 0)
    with open(path, "wb") as f:
        f.write(header + dib + data)


def write_noise_bmp(path, width, height):
    # Black and white at random: short runs everywhere, a job of many blocks.
    import random
    rand = random.Random(7)
    row_size = (3 * width + 3) // 4 * 4
    data = bytearray()
    for _ in range(height):
        row = bytearray()
        for _ in range(width):
            row += b"\0\0\0" if rand.random() < 0.5 else b"\xff\xff\xff"
        row += b"\0" * (row_size - len(row))
        data += row
    header = b"BM" + struct.pack("<IHHI", 54 + len(data), 0, 0, 54)
    dib = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 24, 0, len(data), 2835, 2835, 0, 0)
    with open(path, "wb") as f:
        f.write(header + dib + bytes(data))


def handshake_points(lines):
    """(bytes sent, index of the line) after which each handshake is due."""
    points, block, total = [], 0, 0
    for index, line in enumerate(lines):
        block += len(line)
        total += len(line)
        if block > FLOW_LIMIT:
            points.append((total, index))
            block = 0
    return points


def handshake_offsets(lines):
    return [offset for offset, _ in handshake_points(lines)]


def resumed(lines, k):
    """The lines a send --from-line k puts on the wire: the header, then k.."""
    return [lines[0]] + lines[max(k, 1):]


class Machine:
    def __init__(self):
        self.master, self.slave = os.openpty()
        tty.setraw(self.master)
        tty.setraw(self.slave)  # held open so the pair outlives the sender's close
        self.path = os.ttyname(self.slave)
        self.received = bytearray()

    def read_for(self, seconds):
        """Reads until `seconds` pass with nothing arriving."""
        while True:
            ready, _, _ = select.select([self.master], [], [], seconds)
            if not ready:
                return
            try:
                chunk = os.read(self.master, 65536)
            except OSError:
                return
            if not chunk:
                return
            self.received += chunk

    def read_until(self, count, timeout=10.0):
        deadline = time.monotonic() + timeout
        while len(self.received) < count and time.monotonic() < deadline:
            ready, _, _ = select.select([self.master], [], [], 0.05)
            if ready:
                self.received += os.read(self.master, 65536)
        return len(self.received) >= count

    def close(self):
        for fd in (self.master, self.slave):
            try:
                os.close(fd)
            except OSError:
                pass


def send(machine, job_file, *extra):
    return subprocess.Popen([CLI, "send", job_file, "--port", machine.path, *extra],
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE)


def log_lines():
    try:
        with open(LOG, encoding="utf-8") as f:
            return f.read().splitlines()
    except OSError:
        return []


def finish(process, timeout=20):
    try:
        out, err = process.communicate(timeout=timeout)
    except subprocess.TimeoutExpired:
        process.kill()
        out, err = process.communicate()
    return process.returncode, err.decode("utf-8", "replace")


def answer_all(machine, offsets, process, quiet_after=None):
    """Answers each handshake at its offset; False when the sender strays.
    With quiet_after, notes for each handshake how long the sender stayed
    quiet after the answer."""
    for offset in offsets:
        if not machine.read_until(offset):
            return False
        machine.read_for(0.05)
        if len(machine.received) != offset:
            return False
        os.write(machine.master, b"!")
        if quiet_after is not None:
            answered = time.monotonic()
            machine.read_until(offset + 1)
            quiet_after.append(time.monotonic() - answered)
    while process.poll() is None:
        machine.read_for(0.05)
    machine.read_for(0.05)
    return True


with tempfile.TemporaryDirectory() as work:
    # The print log goes to the user's data folder: here, one of our own.
    os.environ["XDG_DATA_HOME"] = os.path.join(work, "data")
    LOG = os.path.join(work, "data", "velmar", "print.log")
    picture = os.path.join(work, "stripes.bmp")
    write_bmp(picture, 160, 160)
    raw_job = os.path.join(work, "job.txt")
    lines_job = os.path.join(work, "job-lines.txt")
    subprocess.run([CLI, "compile", picture, "--pixel", "1", "--passes", "1", "-o", raw_job], check=True)
    subprocess.run([CLI, "compile", picture, "--pixel", "1", "--passes", "1", "-o", lines_job, "--lines"], check=True)
    lines = open(lines_job, "rb").read().split(b"\n")[:-1]
    job_bytes = b"".join(lines)
    check("the compiled job files agree", open(raw_job, "rb").read() == job_bytes)
    offsets = handshake_offsets(lines)
    check("the job needs several handshakes", len(offsets) >= 3, str(len(offsets)))

    for name, path, extra in (("raw bytes", raw_job, []), ("--lines", lines_job, ["--lines"])):
        machine = Machine()
        process = send(machine, path, *extra)
        answered = answer_all(machine, offsets, process)
        code, err = finish(process)
        check(f"send {name}: handshakes exactly where due", answered, f"at {len(machine.received)}")
        check(f"send {name}: delivered byte for byte", bytes(machine.received) == job_bytes,
              f"{len(machine.received)} of {len(job_bytes)}")
        check(f"send {name}: exit 0", code == 0, f"{code}: {err}")
        check(f"send {name}: summary on stderr",
              f"handed {len(job_bytes)} of {len(job_bytes)} bytes to the port, {offsets[-1]} answered" in err
              and f"{len(offsets)} of {len(offsets)} handshakes, 0 stray bytes" in err, err)
        machine.close()
    log = log_lines()
    check("each send is in the print log", len([l for l in log if "Print: port " in l]) == 2
          and len([l for l in log if "end: everything sent" in l]) == 2, "\n".join(log[-3:]))

    # A byte before the machine was asked anything answers nothing.
    machine = Machine()
    process = send(machine, raw_job)
    machine.read_until(1000)
    os.write(machine.master, b"?")
    answered = answer_all(machine, offsets, process)
    code, err = finish(process)
    check("a stray byte answers no handshake", answered and bytes(machine.received) == job_bytes and code == 0,
          f"at {len(machine.received)}; {code}: {err}")
    check("stray bytes are counted", "1 stray bytes" in err, err)
    machine.close()

    # A timed wait after each handshake ends by itself.
    machine = Machine()
    small = os.path.join(work, "small.txt")
    with open(small, "wb") as f:
        f.write(b"\n".join([b"U0,%d D0,%d D0,%d U0,%d " % (i, i, i + 5, i + 5) for i in range(3000)]) + b"\n")
    small_lines = open(small, "rb").read().split(b"\n")[:-1]
    # Hand-written (no header, no closing lines): sent only when asked to.
    process = send(machine, small, "--unchecked", "--wait", "1")
    quiet = []
    answered = answer_all(machine, handshake_offsets(small_lines), process, quiet)
    code, err = finish(process)
    check("send --wait 1: delivered after a timed wait", answered and bytes(machine.received) == b"".join(small_lines)
          and code == 0, f"{code}: {err}")
    check("send --wait 1: a second of quiet after each answer", quiet and min(quiet) >= 0.95, str(quiet))
    machine.close()

    # Ctrl-C during a long wait: the wait ends, the pen goes home.
    machine = Machine()
    process = send(machine, raw_job, "--wait", "600")
    machine.read_until(offsets[0])
    machine.read_for(0.05)
    os.write(machine.master, b"!")
    time.sleep(0.3)
    process.send_signal(signal.SIGINT)
    code, err = finish(process, timeout=10)
    machine.read_for(0.1)
    check("Ctrl-C in a wait sends the stop strings", bytes(machine.received) == job_bytes[:offsets[0]] + STOP_STRINGS,
          repr(bytes(machine.received[-20:])))
    check("Ctrl-C in a wait exits 130", code == 130, f"{code}: {err}")
    first_answered = handshake_points(lines)[0][1]
    check("Ctrl-C in a wait names the lines to go on from",
          f"last line answered by the machine: {first_answered}, last line handed to the port: {first_answered}"
          in err and f"--from-line {first_answered + 1}" in err, err)
    machine.close()

    # SIGTERM and SIGHUP stop as Ctrl-C does: the pen goes home, the job is
    # closed, the log gets its end and the lines to go on from are named.
    for name, number in (("SIGTERM", signal.SIGTERM), ("SIGHUP", signal.SIGHUP)):
        machine = Machine()
        process = send(machine, raw_job, "--wait", "600")
        machine.read_until(offsets[0])
        machine.read_for(0.05)
        os.write(machine.master, b"!")
        time.sleep(0.3)
        process.send_signal(number)
        code, err = finish(process, timeout=10)
        machine.read_for(0.1)
        check(f"{name} in a wait sends the stop strings",
              bytes(machine.received) == job_bytes[:offsets[0]] + STOP_STRINGS, repr(bytes(machine.received[-20:])))
        check(f"{name} exits 130 and names the lines to go on from",
              code == 130 and f"--from-line {first_answered + 1}" in err, f"{code}: {err}")
        check(f"{name}: the print log has the end", "stopped (Stop)" in (log_lines() or [""])[-1],
              (log_lines() or [""])[-1])
        machine.close()
    def line_boundary(data):
        """The whole lines at the start of `data`, and what is left after them."""
        at = 0
        for line in lines:
            if data[at:at + len(line)] != line:
                break
            at += len(line)
        return at, data[at:]

    # A machine that reads slowly: Stop lands while a block is leaving. The
    # stream ends after a whole line with the return and the trailer, and
    # the words say so; the first Stop waits for the handshake that is due,
    # a second one, a moment later, does not, and cuts nothing.
    for signals in (1, 2):
        machine = Machine()
        process = send(machine, raw_job)
        machine.read_until(offsets[0] - 20000)
        for i in range(signals):
            process.send_signal(signal.SIGTERM)
            time.sleep(0.2)
        # 4 kB a second: slower than the line, never silent.
        deadline = time.monotonic() + 15
        answered = False
        while process.poll() is None and time.monotonic() < deadline:
            ready, _, _ = select.select([machine.master], [], [], 0.25)
            if ready:
                machine.received += os.read(machine.master, 1024)
            if signals == 1 and not answered and len(machine.received) == offsets[0]:
                answered = True
                os.write(machine.master, b"!")
        code, err = finish(process, timeout=10)
        machine.read_for(0.2)
        at, rest = line_boundary(bytes(machine.received))
        name = "one SIGTERM" if signals == 1 else "two SIGTERMs 0.2 s apart"
        check(f"{name} while a block leaves: whole lines, then the stop strings",
              rest == STOP_STRINGS and 0 < at <= offsets[0], f"{at} {rest!r}")
        check(f"{name}: exit 130 and the words say what went out",
              code == 130 and "went out, then the stop strings" in err, f"{code}: {err}")
        check(f"{name}: the print log says the stop strings went out",
              "the last whole line, then the stop strings went out" in (log_lines() or [""])[-1],
              (log_lines() or [""])[-1])
        machine.close()

    # A machine that takes nothing more: a second signal ends the sender
    # within the time it shows, and the words say what did not leave.
    machine = Machine()
    process = send(machine, raw_job, "--wait", "600")
    machine.read_until(20000)
    time.sleep(0.3)
    process.send_signal(signal.SIGTERM)
    time.sleep(0.2)
    began = time.monotonic()
    process.send_signal(signal.SIGTERM)
    code, err = finish(process, timeout=30)
    took = time.monotonic() - began
    import re
    bound = re.search(r"the port closes within (\d+) s", err)
    check("a second SIGTERM shows a bound and keeps it", bound is not None and took <= int(bound.group(1)) + 1.0,
          f"{took:.1f} s: {err}")
    check("a machine that takes nothing: the words say what did not leave",
          code == 130 and "had not left on the line when it closed" in err, f"{code}: {err}")
    machine.close()

    # Ctrl-C while the machine never answers: nothing more goes before the
    # answer; a second Ctrl-C sends the stop strings without it.
    machine = Machine()
    process = send(machine, raw_job)
    machine.read_until(offsets[0])
    machine.read_for(0.1)
    process.send_signal(signal.SIGINT)
    machine.read_for(0.5)
    check("Ctrl-C at an unanswered handshake sends nothing more before the answer",
          bytes(machine.received) == job_bytes[:offsets[0]] and process.poll() is None, f"{len(machine.received)}")
    process.send_signal(signal.SIGINT)
    code, err = finish(process, timeout=10)
    machine.read_for(0.1)
    check("a second Ctrl-C sends the stop strings without the answer",
          bytes(machine.received) == job_bytes[:offsets[0]] + STOP_STRINGS, repr(bytes(machine.received[-20:])))
    check("Ctrl-C at an unanswered handshake exits 130", code == 130, f"{code}: {err}")
    machine.close()

    # A machine that answers as soon as a block has arrived, on a job of more
    # than a hundred handshakes: every answer is taken, the job goes out whole.
    noisy = os.path.join(work, "noise.bmp")
    write_noise_bmp(noisy, 1000, 900)
    noisy_job = os.path.join(work, "noise.txt")
    subprocess.run([CLI, "compile", noisy, "--pixel", "1", "--passes", "2", "-o", noisy_job, "--lines"], check=True)
    noisy_lines = open(noisy_job, "rb").read().split(b"\n")[:-1]
    noisy_offsets = handshake_offsets(noisy_lines)
    check("the noise job needs over a hundred handshakes", len(noisy_offsets) > 100, str(len(noisy_offsets)))
    for attempt in range(2):
        machine = Machine()
        process = send(machine, noisy_job, "--wait", "0")
        for offset in noisy_offsets:
            if not machine.read_until(offset, timeout=20):
                break
            os.write(machine.master, b"!")
        while process.poll() is None:
            machine.read_for(0.05)
        code, err = finish(process, timeout=30)
        machine.read_for(0.05)
        check(f"a machine that answers at once: the whole job, {len(noisy_offsets)} handshakes (run {attempt + 1})",
              code == 0 and bytes(machine.received) == b"".join(noisy_lines), f"{code}: {len(machine.received)} {err}")
        machine.close()

    # The device disappears while the sender waits for the machine.
    machine = Machine()
    process = send(machine, raw_job)
    machine.read_until(offsets[0])
    machine.read_for(0.05)
    machine.close()
    code, err = finish(process, timeout=10)
    check("a vanished device is a read failure", code == 1 and "reading from the port failed" in err, f"{code}: {err}")
    check("a vanished device before any answer: go on from the start",
          "last line answered by the machine: none" in err and "--from-line 0" in err, err)
    check("the failure is in the print log", "failure: reading from the port failed" in (log_lines() or [""])[-1],
          (log_lines() or [""])[-1])

    # Unplugged after the first answer, then resumed where the machine was.
    machine = Machine()
    process = send(machine, raw_job, "--wait", "0")
    machine.read_until(offsets[0])
    machine.read_for(0.05)
    os.write(machine.master, b"!")
    machine.read_until(offsets[0] + 1000)
    machine.close()
    code, err = finish(process, timeout=10)
    k = first_answered + 1
    check("an unplug names the lines to go on from",
          code == 1 and f"last line answered by the machine: {first_answered}," in err and f"--from-line {k}" in err,
          f"{code}: {err}")
    check("an unplug tells handed from answered bytes", f"{offsets[0]} answered by the machine" in err, err)
    machine = Machine()
    process = send(machine, raw_job, "--from-line", str(k))
    answered = answer_all(machine, handshake_offsets(resumed(lines, k)), process)
    code, err = finish(process)
    check("--from-line K: the header, then lines K.. with handshakes counted afresh",
          answered and bytes(machine.received) == b"".join(resumed(lines, k)) and code == 0,
          f"at {len(machine.received)}; {code}: {err}")
    machine.close()
    for k in (0, 1):
        machine = Machine()
        process = send(machine, lines_job, "--lines", "--from-line", str(k))
        answered = answer_all(machine, offsets, process)
        code, err = finish(process)
        check(f"--from-line {k} sends the whole job", answered and bytes(machine.received) == job_bytes and code == 0,
              f"{code}: {err}")
        machine.close()
    for k in (str(len(lines)), "-1", "x"):
        machine = Machine()
        code, err = finish(send(machine, raw_job, "--from-line", k))
        machine.read_for(0.05)
        check(f"--from-line {k} is refused", code == 2 and f"lines 0..{len(lines) - 1}" in err
              and not machine.received, f"{code}: {err}")
        machine.close()

    code, err = finish(subprocess.Popen([CLI, "send", raw_job, "--port", "/dev/velmar-send-test-no-such-port"],
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE))
    check("a missing device fails clearly",
          code == 1 and err.count("/dev/velmar-send-test-no-such-port") == 1 and "no such port" in err,
          f"{code}: {err}")
    code, err = finish(subprocess.Popen([CLI, "send", raw_job], stdout=subprocess.PIPE, stderr=subprocess.PIPE))
    check("--port is required", code == 2 and "--port" in err, f"{code}: {err}")
    code, err = finish(subprocess.Popen([CLI, "send", os.path.join(work, "none.txt"), "--port", "/dev/null"],
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE))
    check("a missing job file fails clearly", code == 1 and "none.txt" in err, f"{code}: {err}")
    fifo = os.path.join(work, "job.fifo")
    os.mkfifo(fifo)
    code, err = finish(subprocess.Popen([CLI, "send", fifo, "--port", "/dev/null"],
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE), timeout=5)
    check("a pipe as the job file is refused at once", code == 1 and "not a regular file" in err, f"{code}: {err}")

    # Only a whole job goes out: a picture, random bytes or a job cut off in
    # a line are refused before the port is opened, the bad line named.
    cut = os.path.join(work, "cut.txt")
    with open(cut, "wb") as f:
        f.write(job_bytes[:offsets[0] + 7])
    noise = os.path.join(work, "noise.bin")
    with open(noise, "wb") as f:
        f.write(bytes((i * 73 + 11) % 256 for i in range(5000)))
    for name, path, needle in (("a picture", picture, "line 0:"), ("random bytes", noise, "line 0:"),
                               ("a job cut off in a line", cut, "line ")):
        machine = Machine()
        code, err = finish(send(machine, path))
        machine.read_for(0.1)
        check(f"{name} is refused, nothing sent", code == 1 and needle in err and "nothing was sent" in err
              and not machine.received, f"{code}: {err}")
        machine.close()
    # --unchecked sends it as it is.
    machine = Machine()
    process = send(machine, cut, "--unchecked")
    answered = answer_all(machine, [offsets[0]], process)
    code, err = finish(process)
    check("--unchecked sends a cut job as it is", answered and bytes(machine.received) == job_bytes[:offsets[0] + 7] and code == 0,
          f"{len(machine.received)}: {code}: {err}")
    machine.close()

    # Line ends are told by the content: LF and CR LF files without --lines.
    crlf_job = os.path.join(work, "job-crlf.txt")
    with open(crlf_job, "wb") as f:
        f.write(b"".join(line + b"\r\n" for line in lines))
    for name, path in (("LF", lines_job), ("CR LF", crlf_job)):
        machine = Machine()
        process = send(machine, path)
        answered = answer_all(machine, offsets, process)
        code, err = finish(process)
        check(f"a job with {name} line ends, sent without --lines, goes out line by line",
              answered and bytes(machine.received) == job_bytes and code == 0,
              f"at {len(machine.received)}; {code}: {err}")
        machine.close()

    # A plot file as plt writes it is a job: its items go out as Print sends
    # them after an export.
    plot = os.path.join(work, "stripes.plt")
    subprocess.run([CLI, "plt", picture, "--pixel", "1", "--passes", "1", "-o", plot], check=True)
    plot_lines = open(plot, "rb").read().split(b"\r\n")[:-1]
    items = [b"\r\n".join(plot_lines[:20])]
    body = plot_lines[20:-2]
    items += [b"\r\n".join(body[i:i + 4]) for i in range(0, len(body), 4)] + plot_lines[-2:]
    machine = Machine()
    process = send(machine, plot)
    answered = answer_all(machine, handshake_offsets(items), process)
    code, err = finish(process)
    check("a plot file goes out item by item", answered and bytes(machine.received) == b"".join(items) and code == 0,
          f"at {len(machine.received)}; {code}: {err}")
    machine.close()

    # frame: the box around the job's burns, travelled with the pen up only,
    # from a job file or from a picture compiled on the spot.
    ys, xs = [], []
    for line in lines[1:-3]:
        moves = line.split()
        y, a = map(int, moves[0][1:].split(b","))
        b = int(moves[2].split(b",")[1])
        ys.append(y)
        xs += [a, b]
    y0, y1, x0, x1 = min(ys), max(ys), min(xs), max(xs)
    corners = ((y0, x0), (y0, x1), (y1, x1), (y1, x0), (y0, x0))
    expected = b";:H ECN A U  " + b"".join(b"U%d,%d " % c for c in corners) + STOP_STRINGS
    for name, extra in (("a job file", [raw_job]), ("a picture", [picture, "--pixel", "1", "--passes", "1"])):
        machine = Machine()
        code, err = finish(subprocess.Popen([CLI, "frame", *extra, "--port", machine.path],
                                            stdout=subprocess.PIPE, stderr=subprocess.PIPE))
        machine.read_for(0.1)
        check(f"frame of {name}: the box, pen up only", code == 0 and bytes(machine.received) == expected
              and b"D" not in machine.received, f"{code}: {err} {bytes(machine.received)!r}")
        machine.close()
    # With an origin the box moves by exactly that much; past a limit nothing
    # is sent at all.
    oy, ox = 300, 45
    moved = b";:H ECN A U  " + b"".join(b"U%d,%d " % (y + oy, x + ox) for y, x in corners) + STOP_STRINGS
    for name, extra, want_code, want in (
            ("with --origin", ["--origin", f"{oy},{ox}"], 0, moved),
            ("at the limit", ["--origin", f"{oy},{ox}", "--limit", f"{y1 + oy},{x1 + ox}"], 0, moved),
            ("one past the Y limit", ["--origin", f"{oy},{ox}", "--limit", f"{y1 + oy - 1},0"], 1, b""),
            ("one past the X limit", ["--origin", f"{oy},{ox}", "--limit", f"0,{x1 + ox - 1}"], 1, b"")):
        machine = Machine()
        code, err = finish(subprocess.Popen([CLI, "frame", picture, "--pixel", "1", "--passes", "1", *extra,
                                             "--port", machine.path],
                                            stdout=subprocess.PIPE, stderr=subprocess.PIPE))
        machine.read_for(0.1)
        check(f"frame of a picture {name}", code == want_code and bytes(machine.received) == want
              and (want_code == 0 or "limit" in err), f"{code}: {err} {bytes(machine.received)!r}")
        machine.close()
    # A damaged picture (a JPEG cut short) is refused as by the other verbs,
    # and framed with --accept-damaged.
    jpeg, damaged = os.path.join(work, "stripes.jpg"), os.path.join(work, "damaged.jpg")
    subprocess.run([CLI, "convert", picture, "-o", jpeg], check=True, capture_output=True)
    with open(jpeg, "rb") as f:
        whole = f.read()
    with open(damaged, "wb") as f:
        f.write(whole[:len(whole) - 200])
    for name, extra, want_code in (("is refused", [], 1), ("goes with --accept-damaged", ["--accept-damaged"], 0)):
        machine = Machine()
        code, err = finish(subprocess.Popen([CLI, "frame", damaged, "--pixel", "1", "--passes", "1", *extra,
                                             "--port", machine.path], stdout=subprocess.PIPE, stderr=subprocess.PIPE))
        machine.read_for(0.1)
        sent = bytes(machine.received)
        framed = sent.startswith(b";:H ECN A U  U") and sent.endswith(STOP_STRINGS) and b"D" not in sent
        check(f"frame of a damaged picture {name}", code == want_code and (framed if want_code == 0 else not sent),
              f"{code}: {err} {sent!r}")
        machine.close()
    machine = Machine()
    code, err = finish(subprocess.Popen([CLI, "frame", cut, "--port", machine.path],
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE))
    machine.read_for(0.1)
    check("frame of a cut job is refused, nothing sent", code == 1 and not machine.received, f"{code}: {err}")
    machine.close()

    # A print log that cannot be written: one warning, and the print goes on.
    for kind in ("fifo", "directory"):
        data = os.path.join(work, "data-" + kind)
        os.makedirs(os.path.join(data, "velmar"))
        log_path = os.path.join(data, "velmar", "print.log")
        if kind == "fifo":
            os.mkfifo(log_path)
        else:
            os.mkdir(log_path)
        machine = Machine()
        process = subprocess.Popen([CLI, "send", raw_job, "--port", machine.path],
                                   stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                   env=dict(os.environ, XDG_DATA_HOME=data))
        answered = answer_all(machine, offsets, process)
        code, err = finish(process)
        check(f"a print log that is a {kind}: the print goes on", answered and bytes(machine.received) == job_bytes
              and code == 0, f"{code}: {err}")
        check(f"a print log that is a {kind}: one warning", err.count("print log") == 1
              and log_path in err, err)
        machine.close()

sys.exit(1 if failures else 0)
