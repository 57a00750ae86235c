#!/usr/bin/env python3
"""The pretend GRBL 1.1 controller itself: what it answers, what it refuses,
how it times moves. The tests of compiled jobs rely on all of it."""
import json
import os
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from grbl_pretend import GrblClient, PretendGrbl  # noqa: E402

failures = 0


def check(name, ok, detail=""):
    global failures
    print(("ok   " if ok else "FAIL ") + name + ("" if ok else "  " + str(detail)))
    if not ok:
        failures += 1


def session(**options):
    grbl = PretendGrbl(**options).start()
    client = GrblClient(grbl.path)
    greeting = client.lines_until(lambda l: l.startswith("Grbl "), 5)
    return grbl, client, greeting


grbl, client, greeting = session()
check("greets at start", greeting is not None and greeting[-1] == "Grbl 1.1h ['$' for help]", greeting)
check("idle at the work zero", client.status() == "<Idle|MPos:0.000,0.000,0.000|FS:0,0>", client.status())

settings = client.command("$$")
check("$$ lists the settings and ends with ok", settings is not None and settings[-1] == "ok"
      and "$30=1000" in settings and "$32=1" in settings and "$110=6000.000" in settings
      and "$120=500.000" in settings and "$11=0.010" in settings, settings)
check("$120=800 is taken", client.command("$120=800") == ["ok"] and "$120=800.000" in client.command("$$"))
client.command("$120=500")

# Malformed lines: GRBL 1.1's error codes.
for line, code in (("G1 X10", 22),            # no feed yet
                   ("@1", 1),                 # not a letter
                   ("X", 2), ("X1.2.3", 2),   # no number, a bad one
                   ("$Z", 3), ("$999=1", 3),  # no such $ command or setting
                   ("F-5", 4),
                   ("$H", 5),                 # homing is off ($22=0)
                   ("G5 X1", 20), ("M6", 20), ("Q1", 20),
                   ("G0 G1 X1", 21), ("M3 M5", 21),
                   ("X1 X2", 25),
                   ("N0 G0 X1", 27),
                   ("G4", 28),
                   ("G80 X1", 31),
                   ("G1 I1 X1 F100", 36),
                   ("G0 X" + "1" * 80, 11)):
    answer = client.command(line)
    check(f"{line[:20]!r} gives error:{code}", answer == [f"error:{code}"], answer)
for line in ("", "(a comment)", "G21 G90 G94", "F1000", "G1 F500", "M4 S0", "M5", "$G", "$I", "$#", "$N", "$"):
    answer = client.command(line)
    check(f"{line!r} gives ok", answer is not None and answer[-1] == "ok", answer)
check("$G gives the parser state", client.command("$G") == ["[GC:G1 G54 G17 G21 G90 G94 M5 M9 T0 F500 S0]", "ok"],
      client.command("$G"))
client.close()
grbl.close()

# Motion: trapezoids, corners, turning back, the look-ahead.
def timed(lines, **options):
    grbl, client, _ = session(**options)
    answers = client.stream(lines)
    deadline = time.monotonic() + 5
    while not grbl.idle() and time.monotonic() < deadline:
        time.sleep(0.01)
    seconds = grbl.motion_seconds
    status = client.status()
    client.close()
    grbl.close()
    return answers, seconds, status


answers, seconds, status = timed(["G21 G90 G94", "G1 X100 F3000"])
check("one 100 mm move at 50 mm/s and 500 mm/s^2 takes L/v + v/a = 2.1 s", abs(seconds - 2.1) < 1e-6, seconds)
check("... and ends there, idle", status == "<Idle|MPos:100.000,0.000,0.000|FS:0,0>", status)
_, seconds, _ = timed(["G1 X30 F3000", "X60", "G0 X100"], settings={110: 3000.0, 111: 3000.0})
check("collinear moves, G1 and G0 at the same rate, take as long as one", abs(seconds - 2.1) < 1e-6, seconds)
_, seconds, _ = timed(["G1 X100 F3000", "X0"])
check("turning back stops: two trapezoids", abs(seconds - 4.2) < 1e-6, seconds)
_, seconds, _ = timed(["G1 X0.1 F3000"] + ["X%.1f" % (0.1 * i) for i in range(2, 1001)])
check("1000 moves of 0.1 mm: the 15-block look-ahead holds the head to sqrt(2 a 1.4 mm)",
      abs(seconds - 100 / (2 * 500 * 1.4) ** 0.5) < 0.05 * 100 / (2 * 500 * 1.4) ** 0.5, seconds)
_, seconds, _ = timed(["G0 X100"])
check("G0 at $110 (6000 mm/min)", abs(seconds - (1.0 + 0.2)) < 1e-6, seconds)
_, seconds, _ = timed(["G1 X10 F600", "G4 P1.5", "X20"])
check("G4 dwells and stops the head", abs(seconds - 2 * (10 / 10 + 10 / 500) - 1.5) < 1e-6, seconds)

# Feed hold and resume: the planner fills and waits; nothing is lost.
grbl, client, _ = session(drain_after=5)
client.command("G1 X1 F600")
client.send(b"!")
hold = client.status()
time.sleep(0.1)
check("! holds: Hold:1, then Hold:0 once stopped", hold is not None and hold.startswith("<Hold:1|")
      and client.status().startswith("<Hold:0|"), hold)
for i in range(2, 40):
    client.send(b"X%d\n" % i)
got = client.quiet(0.5)
check("in a hold the planner fills and the answers stop", grbl.planner.full() and got == ["ok"] * 14, got)
client.send(b"~")
got = client.quiet(0.5)
check("~ resumes: every line answered", got == ["ok"] * (38 - 14), got)
grbl.drain_after = 0.1
time.sleep(0.4)
check("... and the head ends at the last line", client.status().startswith("<Idle|MPos:39.000,0.000"), client.status())
client.close()
grbl.close()

# The receive buffer: a sender that writes past 128 bytes is caught.
grbl, client, _ = session(delay=0.05)
client.send(b"G0X1\n" * 40)
time.sleep(0.3)
check("an overrun of the 128-byte buffer is recorded", len(grbl.overruns) > 0 and grbl.most_in_rx > 128,
      (grbl.overruns[:3], grbl.most_in_rx))
client.close()
grbl.close()
grbl, client, _ = session(delay=0.002)
answers = client.stream(["G0X%d" % i for i in range(200)])
check("character counting never overruns it", grbl.overruns == [] and grbl.most_in_rx <= 128
      and answers == ["ok"] * 200, (grbl.most_in_rx, len(grbl.overruns)))

# Alarms on demand, the lock and the way out.
grbl.alarm(9)
alarm = client.lines_until(lambda l: l.startswith("ALARM"), 2)
check("an alarm on demand", alarm == ["ALARM:9"], alarm)
check("in an alarm G-code is locked out", client.command("G0 X1") == ["error:9"])
check("status says Alarm", client.status().startswith("<Alarm|"))
check("$X unlocks", client.command("$X") == ["[MSG:Caution: Unlocked]", "ok"])
check("... and G-code goes again", client.command("G0 X1") == ["ok"])
grbl.alarm(1)
alarm = client.lines_until(lambda l: l.startswith("[MSG"), 2)
check("a hard limit wants a reset", alarm == ["ALARM:1", "[MSG:Reset to continue]"], alarm)
client.send(b"G0 X2\n")
check("... nothing is answered until then", client.read_line(0.3) is None)
client.send(b"\x18")
greeting = client.lines_until(lambda l: l.startswith("[MSG"), 2)
check("Ctrl-X: the greeting and the lock", greeting is not None and "Grbl 1.1h ['$' for help]" in greeting
      and greeting[-1] == "[MSG:'$H'|'$X' to unlock]", greeting)
check("$X after the reset", client.command("$X")[-1] == "ok")

# A reset while moving loses the position: ALARM:3.
client.command("G1 X50 F100")
client.send(b"\x18")
got = client.lines_until(lambda l: l.startswith("[MSG"), 2)
check("reset while moving: ALARM:3 and the greeting", got is not None and got[0] == "ALARM:3"
      and "Grbl 1.1h ['$' for help]" in got, got)
client.command("$X")
check("homing when enabled", client.command("$22=1") == ["ok"] and client.command("$H") == ["ok"])
check("soft limits: a target past the travel is ALARM:2", client.command("$20=1") == ["ok"]
      and client.command("G0 X500") == ["ALARM:2", "[MSG:Reset to continue]", "ok"], grbl.alarms)
client.close()
grbl.close()

# As a program: the port on standard output, alarms and the end from a
# control file, a report on exit.
with tempfile.TemporaryDirectory() as work:
    control, report = os.path.join(work, "control"), os.path.join(work, "report.json")
    open(control, "w").close()
    program = subprocess.Popen([sys.executable, os.path.join(os.path.dirname(os.path.abspath(__file__)),
                                                             "grbl_pretend.py"),
                                "--control", control, "--report", report, "--set", "30=255"],
                               stdout=subprocess.PIPE, text=True)
    path = program.stdout.readline().strip()
    client = GrblClient(path)
    client.lines_until(lambda l: l.startswith("Grbl"), 5)
    check("--set changes a setting", "$30=255" in client.command("$$"))
    with open(control, "w") as f:
        f.write("alarm 6\n")
    check("an alarm from the control file", client.lines_until(lambda l: l.startswith("ALARM"), 2) == ["ALARM:6"])
    with open(control, "w") as f:
        f.write("quit\n")
    program.wait(5)
    summary = json.load(open(report))
    check("the report on exit", summary["alarms"] == [6] and summary["overruns"] == 0, summary)
    client.close()

# The serial line's pace: at 9600 baud (960 bytes a second) 40 lines of 23
# bytes and their answers cannot pass in less than a second, and arrive whole
# and in order. (A lower bound only: the pace is the model's, not a speed.)
grbl, client, greeting = session(baud=9600)
lines = ["G1 X%d.5 Y0.25 F1000 S0" % (i % 10) for i in range(40)]
began = time.monotonic()
answers = client.stream(lines)
took = time.monotonic() - began
sent = sum(len(l) + 1 for l in lines)
check("--baud: no faster than the line carries the bytes", took >= sent / 960.0, (took, sent))
check("--baud: every line whole and answered", answers == ["ok"] * 40 and
      grbl.lines[-40:] == [l.encode() for l in lines], (answers[-3:], grbl.lines[-3:]))
client.close()
grbl.close()

sys.exit(1 if failures else 0)
