#!/usr/bin/env python3
"""velmar-cli send to the pretend GRBL 1.1 controller, as an operator meets it:
a whole job in laser mode with no error and no overrun of the 128-byte
buffer; pause and resume; Stop and a second Stop (the laser off and the head
home, said in words); an error line and an alarm stop the run at once; a
controller in an alarm is refused and unlocked with --command '$X'; an
unplug; laser mode off is warned about, another full power ($30) refused; a resume re-sends the modal state."""
import os
import signal
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from grbl_pretend import PretendGrbl  # noqa: E402
import cli_send  # noqa: E402
import testbmp  # noqa: E402

CLI = os.environ["VELMAR_CLI"]
failures = 0


def check(name, ok, detail=""):
    global failures
    print(("ok   " if ok else "FAIL ") + name + ("" if ok else "  " + str(detail)))
    if not ok:
        failures += 1


def send(grbl, *args):
    return cli_send.send(grbl.path, *args)


def finish(process, timeout=120):
    return cli_send.finish(process, timeout)


def wait_for(predicate, timeout=30.0):
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if predicate():
            return True
        time.sleep(0.01)
    return False


def clean(grbl):
    return not grbl.errors and not grbl.overruns and not grbl.unexpected and grbl.most_in_rx <= 128


with tempfile.TemporaryDirectory() as work:
    os.environ["XDG_DATA_HOME"] = os.path.join(work, "data")
    # A picture with grey shades and black and white dots: both modes burn.
    gray = os.path.join(work, "gray.bmp")
    testbmp.write(gray, [[(x * 255 // 160,) * 3 if y < 50 else
                          ((0, 0, 0) if (x * 7 + y * 13) % 5 < 2 else (255, 255, 255)) for x in range(160)]
                         for y in range(100)])
    jobs = {}
    for mode in ("gray", "onoff"):
        jobs[mode] = os.path.join(work, f"{mode}.nc")
        subprocess.run([CLI, "compile", gray, "--machine", "grbl", "--step", "0.1", "--pixel", "1", "--mode", mode,
                        "-o", jobs[mode]], check=True, capture_output=True)
    lines = {m: open(p).read().split("\n")[:-1] for m, p in jobs.items()}

    # What the controller took but the report mask the run sets and gives
    # back ($10=...): the lines of the job and of the stop.
    def taken(grbl):
        return [l for l in grbl.lines if not l.startswith(b"$10=")]

    # The whole job, both modes: every line answered, the buffer never full
    # past its 128 bytes, the controller idle at the work zero at the end.
    for mode in ("gray", "onoff"):
        with PretendGrbl() as grbl:
            code, err = finish(send(grbl, jobs[mode]))
            ok = code == 0 and clean(grbl) and taken(grbl)[-len(lines[mode]):] == [l.encode() for l in lines[mode]]
            check(f"{mode}: the whole job, every line ok, no overrun", ok,
                  f"{code} errors {grbl.errors} overruns {len(grbl.overruns)} most {grbl.most_in_rx}: {err}")
            check(f"{mode}: the buffer was used to its 128 bytes", grbl.most_in_rx > 100, grbl.most_in_rx)
            check(f"{mode}: the run ended with the controller idle", grbl.idle() and "sent the whole job" in err, err)

    # Laser mode off: every travel would burn; nothing of the job goes, and
    # the words say how to turn it on.
    with PretendGrbl(settings={32: 0}) as grbl:
        code, err = finish(send(grbl, jobs["onoff"]))
        check("laser mode off refuses the job, nothing of it sent, the way out named",
              code == 1 and "laser mode is off ($32=0)" in err and "--command '$32=1'" in err and
              not [l for l in grbl.lines if l.startswith(b"G")], f"{code}: {err}")

    # A controller whose full power is not the job's: every power would burn
    # otherwise than previewed, so nothing of the job goes.
    with PretendGrbl(settings={30: 255}) as grbl:
        code, err = finish(send(grbl, jobs["gray"]))
        check("a job made for $30=1000 is refused by a controller at $30=255, nothing of it sent",
              code == 1 and "$30=255" in err and "--power 255" in err and
              not [l for l in grbl.lines if l.startswith(b"G")], f"{code}: {err}")

    # Pause (a feed hold) and resume, on a controller that moves in real time.
    with PretendGrbl(pace=2.0) as grbl:
        process = send(grbl, jobs["gray"])
        wait_for(lambda: len(grbl.lines) > 300)
        process.send_signal(signal.SIGUSR1)
        check("SIGUSR1 holds the controller", wait_for(lambda: grbl.hold == 0, 10), grbl.hold)
        held_at = len(grbl.lines)
        time.sleep(0.5)
        check("while held, at most a buffer's worth more lines reach it",
              len(grbl.lines) - held_at < 20, len(grbl.lines) - held_at)
        process.send_signal(signal.SIGUSR1)
        check("SIGUSR1 again resumes", wait_for(lambda: grbl.hold is None, 10), grbl.hold)
        process.send_signal(signal.SIGINT)
        code, err = finish(process)
        check("paused and resumed, then stopped", code == 130 and clean(grbl), f"{code}: {err}")

    # Stop: hold, reset once at rest (no alarm), laser off, head home, said.
    with PretendGrbl(pace=2.0) as grbl:
        process = send(grbl, jobs["gray"])
        wait_for(lambda: len(grbl.lines) > 300)
        process.send_signal(signal.SIGINT)
        code, err = finish(process)
        tail = taken(grbl)[-2:]
        check("Stop: exit 130, the laser off and the head home in the stream",
              code == 130 and tail == [b"M5", b"G0 X0 Y0"] and grbl.resets >= 1, f"{code} {tail}: {err}")
        check("Stop: the head was at rest before the reset (no alarm)", not grbl.alarms, grbl.alarms)
        check("Stop: the controller idle at the work zero", grbl.idle() and
              all(abs(v) < 1e-6 for v in grbl.planner.position[:2]), grbl.planner.position)
        check("Stop: the words say what the controller confirmed",
              "then feed hold, reset, M5 (laser off), G0 X0 Y0 (the head home) (confirmed by the controller)" in err,
              err)

    # A second Stop: no waiting, never the laser off left out, within a bound.
    with PretendGrbl(pace=2.0) as grbl:
        process = send(grbl, jobs["gray"])
        wait_for(lambda: len(grbl.lines) > 300)
        process.send_signal(signal.SIGINT)
        time.sleep(0.2)  # two signals at once are one
        process.send_signal(signal.SIGINT)
        began = time.monotonic()
        code, err = finish(process)
        check("a second Stop: the reset and M5 went, exit 130, within seconds",
              code == 130 and grbl.resets >= 1 and taken(grbl)[-1:] == [b"M5"] and time.monotonic() - began < 10,
              f"{code} {grbl.lines[-3:]} {time.monotonic() - began:.1f} s: {err}")
        check("a second Stop: the head is not sent anywhere after a reset in motion, and the words say so",
              "not taken home" in err, err)

    # An error line stops the run there: nothing after it is burned blindly.
    bad = os.path.join(work, "bad.nc")
    bad_lines = list(lines["onoff"])
    k = len(bad_lines) // 2
    bad_lines.insert(k, "G1 X1 Q5")  # a word GRBL does not know
    with open(bad, "w") as f:
        f.write("\n".join(bad_lines) + "\n")
    with PretendGrbl(pace=2.0) as grbl:
        code, err = finish(send(grbl, bad, "--unchecked"))
        after = taken(grbl)[taken(grbl).index(b"G1 X1 Q5") + 1:] if b"G1 X1 Q5" in grbl.lines else []
        job_after = [l for l in after if l not in (b"M5", b"G0 X0 Y0")]
        check("an error line: exit 1, its number and line named",
              code == 1 and f"error 20 at line {k}" in err and "unsupported or invalid G-code" in err, f"{code}: {err}")
        check("an error line: at most a buffer's worth after it, then the stop",
              len(job_after) < 20 and after[-2:] == [b"M5", b"G0 X0 Y0"], f"{len(job_after)} {after[-2:]}")

    # An alarm during the run stops it and says which.
    control = os.path.join(work, "control")
    with PretendGrbl(pace=2.0, control_file=control) as grbl:
        process = send(grbl, jobs["gray"])
        wait_for(lambda: len(grbl.lines) > 300)
        with open(control, "w") as f:
            f.write("alarm 1\n")
        code, err = finish(process)
        check("an alarm: exit 1 and its words", code == 1 and "alarm 1" in err and "hard limit" in err, f"{code}: {err}")

    # A controller in an alarm as the run opens: refused, with the way out;
    # --command '$X' unlocks it, and then the job goes.
    with PretendGrbl(alarm_at_start=True) as grbl:
        code, err = finish(send(grbl, jobs["onoff"]))
        check("a controller in an alarm is refused, nothing of the job sent",
              code == 1 and "--command '$X'" in err and not [l for l in grbl.lines if l.startswith(b"G")],
              f"{code}: {err}")
        log = os.path.join(work, "data", "velmar", "print.log")
        last = open(log, encoding="utf-8").read().splitlines()[-1]
        check("the log says the run was not taken, not that it was stopped",
              "did not take the run" in last and "nothing more was sent" in last and "stopped" not in last, last)
        code, err = finish(send(grbl, "--command", "$X"))
        check("--command '$X' unlocks it", code == 0 and grbl.alarm_code is None, f"{code}: {err}")
        code, err = finish(send(grbl, jobs["onoff"]))
        check("then the job goes", code == 0 and clean(grbl), f"{code}: {err}")

    # A command the controller refuses: its answer in words, and nothing
    # after it (no laser off, no move home: the head stays where it is).
    with PretendGrbl(settings={22: 0}) as grbl:
        code, err = finish(send(grbl, "--command", "$H"))
        after = grbl.lines[grbl.lines.index(b"$H") + 1:] if b"$H" in grbl.lines else None
        check("--command '$H' with homing off: error 5 named, exit 1, nothing sent after it",
              code == 1 and "error 5" in err and "homing is not enabled" in err and after == [], f"{code} {after}: {err}")

    # The controller pulled out.
    with PretendGrbl(pace=2.0, control_file=control) as grbl:
        process = send(grbl, jobs["gray"])
        wait_for(lambda: len(grbl.lines) > 300)
        with open(control, "w") as f:
            f.write("unplug\n")
        code, err = finish(process, timeout=30)
        check("an unplug: exit 1, the failure named, the line to go on from", code == 1 and "failed" in err and
              "--from-line" in err, f"{code}: {err}")

    # A resume from line K: the modal state first, then lines K..
    with PretendGrbl() as grbl:
        start = len(lines["gray"]) // 2
        code, err = finish(send(grbl, jobs["gray"], "--from-line", str(start)))
        sent = [l.decode() for l in grbl.lines if not l.startswith(b"$")]
        check("--from-line K: the job's tail after a preamble, every line ok",
              code == 0 and clean(grbl) and sent[-(len(lines["gray"]) - start):] == lines["gray"][start:] and
              "G21 G90 G94" in sent[:len(sent) - (len(lines["gray"]) - start)], f"{code}: {err}")

    # A resume from the last line ("G0 X0 Y0", past the closing M5): the
    # controller is left with the laser off, as after the whole job.
    for start in (len(lines["gray"]) - 2, len(lines["gray"]) - 1):
        with PretendGrbl() as grbl:
            code, err = finish(send(grbl, jobs["gray"], "--from-line", str(start)))
            check(f"--from-line {start} of {len(lines['gray'])}: the run ends with the laser off (M5)",
                  code == 0 and clean(grbl) and grbl.spindle == 5, f"{code} M{grbl.spindle}: {err}")

    # Bytes that GRBL acts on at once, inside a line: refused before the port
    # is even opened, the line and the byte named.
    def with_line(name, line, at=8):
        path = os.path.join(work, name)
        body = [l.encode() for l in lines["onoff"]]
        body.insert(at, line)
        with open(path, "wb") as f:
            f.write(b"\n".join(body) + b"\n")
        return path
    cases = [
        # (what, the arguments, the words expected)
        ("a UTF-8 comment (power \u00da \u00da \u00da!), --unchecked",
         [with_line("utf8.nc", "(power \u00da \u00da \u00da!)".encode()), b"--unchecked"],
         "line 8 holds the byte 0xC3, which a GRBL controller takes out of the line and throws away at once"),
        ("a feed hold in a comment, --unchecked", [with_line("hold.nc", b"(stop here!)"), b"--unchecked"],
         "line 8 holds '!' (0x21), which a GRBL controller takes as a feed hold at once; nothing was sent"),
        ("a power override byte, --unchecked", [with_line("ovr.nc", b"G0X1 (\x9a)", 6), b"--unchecked"],
         "line 6 holds the byte 0x9A, which a GRBL controller takes as a laser power override at once"),
        ("a status query in a checked job", [with_line("query.nc", b"(?)")], "nothing was sent"),
        ("a resume in a command", [b"--command", b"G0 X1 (~)"], "the command holds '~' (0x7E)"),
        ("Ctrl-X in a command", [b"--command", b"$X\x18"], "the command holds Ctrl-X (0x18), which a GRBL "
                                                          "controller takes as a reset at once"),
        ("a Latin-1 byte in a command", [b"--command", b"(\xda)"], "the byte 0xDA"),
    ]
    for what, args, words in cases:
        with PretendGrbl() as grbl:
            args = [a.encode() if isinstance(a, str) else a for a in args]
            process = subprocess.Popen([CLI.encode(), b"send", *args, b"--port", grbl.path.encode()],
                                       stdout=subprocess.PIPE, stderr=subprocess.PIPE)
            try:
                _, err = process.communicate(timeout=30)
            except subprocess.TimeoutExpired:
                process.kill()
                _, err = process.communicate()
                err += b" (killed: it did not end)"
            err = err.decode("utf-8", "replace")
            time.sleep(0.1)
            check(f"{what}: refused, exit 1, nothing sent", process.returncode == 1 and words in err and
                  not grbl.lines and grbl.hold is None and grbl.resets == 0, f"{process.returncode} "
                  f"{grbl.lines[:3]}: {err}")

    # The progress line on a terminal speaks GRBL's terms: answers, the
    # controller's state; a command shows what it does, never a percentage.
    def on_terminal(grbl, *args):
        import pty
        master, slave = pty.openpty()
        process = subprocess.Popen([CLI, "send", *args, "--port", grbl.path], stdout=subprocess.PIPE,
                                   stderr=slave, stdin=subprocess.DEVNULL)
        os.close(slave)
        out = b""
        while True:
            try:
                chunk = os.read(master, 4096)
            except OSError:
                break
            if not chunk:
                break
            out += chunk
        process.wait(timeout=120)
        os.close(master)
        return process.returncode, out.decode("utf-8", "replace")
    with PretendGrbl(pace=20.0) as grbl:
        code, shown = on_terminal(grbl, jobs["gray"])
        check("a job's progress on a terminal: answers and the controller's state, no DM/PL words",
              code == 0 and " answers " in shown and "controller: " in shown and "handshake" not in shown and
              "block leaving" not in shown, f"{code}: {shown[-600:]!r}")
    with PretendGrbl(alarm_at_start=True) as grbl:
        code, shown = on_terminal(grbl, "--command", "$X")
        check("--command '$X' on a terminal: what it does, no percentage",
              code == 0 and "$X: " in shown and "%" not in shown and "handshake" not in shown and
              "sent, and answered ok" in shown, f"{code}: {shown!r}")

print("grbl send tests:", "all passed" if failures == 0 else f"{failures} failed")
sys.exit(1 if failures else 0)
