#!/usr/bin/env python3
"""velmar-cli --machine grbl as a user runs it: compiled G-code jobs streamed
line by line to the pretend GRBL 1.1 controller (every line answered ok, the
receive buffer never overrun), info's figures against a count made here from
the job's text and its time against the controller's, the burn preview
against the picture, the frame, and the refusals."""
import os
import random
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from grbl_pretend import GrblClient, PretendGrbl  # noqa: E402
import testbmp  # noqa: E402

CLI = os.environ["VELMAR_CLI"]
failures = 0


def check(name, ok, detail=""):
    global failures
    print(("ok   " if ok else "FAIL ") + name + ("" if ok else "  " + str(detail)))
    if not ok:
        failures += 1


def run(*args, code=0):
    p = subprocess.run([CLI, *args], capture_output=True, text=True, timeout=120)
    if p.returncode != code:
        check(f"velmar-cli {' '.join(args[:3])} exits {code}", False, f"{p.returncode}: {p.stderr}")
    return p


def fails(name, code, words, *args):
    p = subprocess.run([CLI, *args], capture_output=True, text=True, timeout=60)
    check(f"{name}: exit {code}", p.returncode == code and words in p.stderr, f"{p.returncode}: {p.stderr}")


def info(*args):
    out = run("info", *args).stdout
    return dict(line.split(": ", 1) for line in out.splitlines() if ": " in line and not line.startswith("about"))


def figures(path):
    """The figures counted here from the job's text: a small modal reader."""
    text = open(path, "rb").read()
    lines = text.decode("ascii").split("\n")[:-1]
    g, x, y = None, 0.0, 0.0
    burns, length = 0, 0.0
    bx, by, tx, ty = [], [], [0.0], [0.0]
    for line in lines:
        if line.startswith("(") or " " in line or line == "M5":
            if line == "G0 X0 Y0":
                tx.append(0.0)
                ty.append(0.0)
            continue
        words, i = {}, 0
        while i < len(line):
            j = i + 1
            while j < len(line) and not line[j].isalpha():
                j += 1
            words[line[i]] = line[i + 1:j]
            i = j
        if "G" in words:
            g = int(words["G"])
        nx, ny = float(words.get("X", x)), float(words.get("Y", y))
        if g == 1:
            burns += 1
            length += abs(nx - x)
            bx += [x, nx]
            by += [y, ny]
        x, y = nx, ny
        tx.append(x)
        ty.append(y)
    number = lambda v: ("%.6f" % v).rstrip("0").rstrip(".")
    span = lambda v: "%s..%s" % (number(min(v)), number(max(v))) if v else "none"
    return {"lines": str(len(lines)), "bytes": str(len(text)), "burns": str(burns),
            "burn_length_mm": number(length), "burn_x_mm": span(bx), "burn_y_mm": span(by),
            "travel_x_mm": span(tx), "travel_y_mm": span(ty)}


def stream(path, **options):
    """Streams a job file to a fresh pretend controller; what it saw."""
    lines = open(path, "rb").read().decode("ascii").split("\n")[:-1]
    with PretendGrbl(**options) as grbl:
        client = GrblClient(grbl.path)
        client.lines_until(lambda l: l.startswith("Grbl "), 5)
        started = time.monotonic()
        answers = client.stream(lines, timeout=300)
        wall = time.monotonic() - started
        deadline = time.monotonic() + 10
        while not grbl.idle() and time.monotonic() < deadline:
            time.sleep(0.02)
        status = client.status()
        client.close()
        return {"answers": answers, "errors": list(grbl.errors), "overruns": len(grbl.overruns),
                "most_in_rx": grbl.most_in_rx, "seconds": grbl.motion_seconds, "burn_mm": grbl.burn_mm,
                "status": status, "unexpected": list(grbl.unexpected), "lines": len(lines), "wall": wall}


with tempfile.TemporaryDirectory() as work:
    rng = random.Random(26)
    # A two-level picture as a dither leaves it (runs of all lengths, both
    # borders burned), a grayscale one (gradients, grain, white margins and
    # holes) and a colour one.
    W, H = 120, 48
    bw = [[0 if rng.random() < 0.35 + 0.3 * (x / W) else 255 for x in range(W)] for y in range(H)]
    bw[0] = [0] * W
    bw[1][0] = bw[1][W - 1] = 0
    testbmp.grey(f"{work}/bw.bmp", bw)
    gray = [[255 if (x < 8 or x > 100 or (20 < x < 30 and y % 7 < 3)) else
             max(0, min(254, (x * 2 + y * 3) % 250 + rng.randint(-3, 3))) for x in range(W)] for y in range(H)]
    gray[5] = [255] * W  # a white row: not visited
    testbmp.grey(f"{work}/gray.bmp", gray)
    testbmp.write(f"{work}/colour.bmp", [[(rng.randint(0, 255), rng.randint(0, 255), rng.randint(0, 255))
                                          for x in range(30)] for y in range(10)])
    base = ["--machine", "grbl", "--step", "0.025", "--pixel", "4"]

    jobs = {
        "on/off, both ways, default overscan": ("bw.bmp", ["--feed", "3000"]),
        "on/off, two passes, one way": ("bw.bmp", ["--feed", "2400", "--passes", "2", "--one-way"]),
        "gray, both ways, overscan 3 mm": ("gray.bmp", ["--feed", "3000", "--overscan", "3"]),
        "gray, S100-800 of 1000, origin Y20 X35.5": ("gray.bmp", ["--feed", "1800", "--min-power", "100",
                                                                  "--max-power", "800", "--origin", "20,35.5"]),
        "colour, on/off by default": ("colour.bmp", ["--feed", "1500", "--overscan", "1"]),
    }
    for name, (picture, options) in jobs.items():
        job = f"{work}/{name.split(',')[0].replace('/', '')}-{len(options)}.nc"
        run("compile", f"{work}/{picture}", *base, *options, "-o", job)
        text = open(job, "rb").read()
        check(f"{name}: a line end after every line, nothing else", text.endswith(b"\n") and b"\r" not in text
              and all(0 < len(l) < 80 for l in text.split(b"\n")[:-1]))
        counted = figures(job)
        said = info(job)
        check(f"{name}: info counts what compile writes", all(said[k] == v for k, v in counted.items()),
              {k: (said.get(k), v) for k, v in counted.items() if said.get(k) != v})
        said_picture = info(f"{work}/{picture}", *base, *options)
        check(f"{name}: info of the picture is info of its job",
              all(said_picture[k] == said[k] for k in said), (said_picture, said))
        seen = stream(job)
        check(f"{name}: the controller answers every line ok", seen["answers"] == ["ok"] * seen["lines"]
              and not seen["errors"] and not seen["unexpected"], (seen["errors"][:3], seen["unexpected"][:3]))
        check(f"{name}: the 128-byte buffer is never overrun", seen["overruns"] == 0 and seen["most_in_rx"] <= 128,
              seen["most_in_rx"])
        check(f"{name}: the head ends idle at the work zero",
              seen["status"] is not None and seen["status"].startswith("<Idle|MPos:0.000,0.000,0.000"), seen["status"])
        check(f"{name}: the laser burns exactly the G1 moves",
              abs(seen["burn_mm"] - float(counted["burn_length_mm"])) < 1e-6 * (1 + seen["burn_mm"]),
              (seen["burn_mm"], counted["burn_length_mm"]))
        estimate, actual = float(said["motion_seconds"]), seen["seconds"]
        print(f"     {name}: {seen['lines']} lines, info {estimate:.2f} s, controller {actual:.2f} s "
              f"({100 * (estimate / actual - 1):+.2f} %), streamed in {seen['wall']:.1f} s")
        check(f"{name}: info's time within 10 % of the controller's", abs(estimate - actual) <= 0.1 * actual
              and abs(estimate - actual) <= 0.05 + 0.001 * actual, (estimate, actual))

    # A larger photo-like job, where the look-ahead sets the pace: the
    # estimate still holds.
    photo = [[max(0, min(254, int(127 + 100 * ((x % 37) / 37 - 0.5) + 60 * ((y % 23) / 23 - 0.5)))) for x in range(200)]
             for y in range(48)]
    testbmp.grey(f"{work}/photo.bmp", photo)
    run("compile", f"{work}/photo.bmp", *base, "--feed", "6000", "-o", f"{work}/photo.nc")
    said = info(f"{work}/photo.nc")
    seen = stream(f"{work}/photo.nc")
    estimate, actual = float(said["motion_seconds"]), seen["seconds"]
    plain = float(said["burn_length_mm"]) / 100  # every burn at the feed, 100 mm/s
    print(f"     dense gray at 6000 mm/min: {seen['lines']} lines, info {estimate:.1f} s, controller {actual:.2f} s, "
          f"burns alone at the feed {plain:.1f} s")
    check("dense gray: every line ok, no overrun", seen["answers"] == ["ok"] * seen["lines"] and seen["overruns"] == 0)
    check("dense gray: info's time within 10 % of the controller's", abs(estimate - actual) <= 0.1 * actual,
          (estimate, actual))
    # The controller's own time shows what the look-ahead costs; a planner
    # of 100 blocks comes near the feed.
    big = info(f"{work}/photo.nc", "--planner-blocks", "100")
    seen_big = stream(f"{work}/photo.nc", planner_blocks=100)
    check("a larger planner: estimate and controller agree, and both are faster",
          abs(float(big["motion_seconds"]) - seen_big["seconds"]) <= 0.1 * seen_big["seconds"]
          and seen_big["seconds"] < actual, (big["motion_seconds"], seen_big["seconds"], actual))
    # The controller's settings change the estimate as they change the
    # controller: a slower acceleration takes longer.
    slow = info(f"{work}/photo.nc", "--accel", "100")
    seen_slow = stream(f"{work}/photo.nc", settings={120: 100.0, 121: 100.0})
    check("a slower acceleration: estimate and controller agree", abs(float(slow["motion_seconds"]) -
          seen_slow["seconds"]) <= 0.1 * seen_slow["seconds"] and seen_slow["seconds"] > actual,
          (slow["motion_seconds"], seen_slow["seconds"]))

    # The burn preview: gray exactly as the picture, two levels exactly,
    # on/off with passes as the DM/PL preview of the same walk.
    for name, picture, options, expected in (
            ("gray", "gray.bmp", [], f"{work}/gray.bmp"),
            ("two levels", "bw.bmp", [], f"{work}/bw.bmp")):
        run("compile", f"{work}/{picture}", *base, *options, "-o", f"{work}/p.nc")
        run("preview", f"{work}/p.nc", "-o", f"{work}/p.bmp")
        check(f"preview of the {name} job is the picture", testbmp.read(f"{work}/p.bmp")[4] ==
              testbmp.read(expected)[4])
        run("preview", f"{work}/{picture}", *base, *options, "-o", f"{work}/q.bmp")
        check(f"preview of the {name} picture with --machine grbl is the same",
              open(f"{work}/p.bmp", "rb").read() == open(f"{work}/q.bmp", "rb").read())
    run("compile", f"{work}/gray.bmp", *base, "--passes", "3", "-o", f"{work}/p3.nc")
    run("preview", f"{work}/p3.nc", "-o", f"{work}/p3.bmp")
    run("preview", f"{work}/gray.bmp", "--pixel", "4", "--passes", "3", "-o", f"{work}/d3.bmp")
    check("on/off in three passes burns what the DM/PL job burns",
          testbmp.read(f"{work}/p3.bmp")[4] == testbmp.read(f"{work}/d3.bmp")[4])

    # The frame: the burned box with the laser off.
    job = f"{work}/frame.nc"
    run("compile", f"{work}/gray.bmp", *base, "--origin", "20,35.5", "-o", job)
    box = figures(job)
    x0, x1 = box["burn_x_mm"].split("..")
    y0, y1 = box["burn_y_mm"].split("..")
    expected = f"G21 G90 G94\nM5\nG0 X{x0} Y{y0}\nX{x1}\nY{y1}\nX{x0}\nY{y0}\nG0 X0 Y0\n"
    out = run("frame", job, "-o", "-")
    check("frame of a G-code job: the box, G0 only", out.stdout == expected and "G1" not in out.stdout, out.stdout)
    out = run("frame", f"{work}/gray.bmp", *base, "--origin", "20,35.5", "-o", f"{work}/frame-picture.nc")
    check("frame of a picture with --machine grbl", open(f"{work}/frame-picture.nc").read() == expected)
    seen = stream(f"{work}/frame-picture.nc")
    check("the controller takes the frame, burning nothing", seen["answers"] == ["ok"] * 8 and seen["burn_mm"] == 0)
    # frame --port streams it to the controller as send does.
    with PretendGrbl() as grbl:
        out = subprocess.run([CLI, "frame", job, "--port", grbl.path], capture_output=True, text=True, timeout=120)
        sent = [l.decode() for l in grbl.lines if not l.startswith(b"$")]
        check("frame --port: the controller takes the frame, burning nothing, idle at the end",
              out.returncode == 0 and sent == expected.split("\n")[:-1] and not grbl.errors and
              grbl.planner.burn_mm == 0 and grbl.idle(), f"{out.returncode} {sent}: {out.stderr}")
    fails("frame of G-code to a port and a file", 2, "either --port or -o", "frame", job, "--port", "/dev/null",
          "-o", f"{work}/x.nc")

    # Refusals: a job cut off or edited, options of the other family, a job
    # past the machine's travel.
    lines = open(job).read().split("\n")[:-1]
    with open(f"{work}/cut.nc", "w") as f:
        f.write("\n".join(lines[:-1]) + "\n")
    fails("info of a job cut off", 1, f"without its closing lines", "info", f"{work}/cut.nc")
    fails("preview of a job cut off", 1, f"cut.nc: the job ends after line {len(lines) - 2}", "preview",
          f"{work}/cut.nc", "-o", f"{work}/cut.bmp")
    check("... and writes nothing", not os.path.exists(f"{work}/cut.bmp"))
    edited = list(lines)
    k = next(i for i, l in enumerate(lines) if l.startswith("G1"))
    edited[k] = edited[k] + "Y1"
    with open(f"{work}/edited.nc", "w") as f:
        f.write("\n".join(edited) + "\n")
    fails("info of a diagonal burn", 1, f"line {k}: ", "info", f"{work}/edited.nc")
    fails("a cut G-code job is refused before a byte", 1, "nothing was sent", "send", f"{work}/cut.nc", "--port",
          "/dev/null")
    fails("compile needs --step for G-code", 2, "needs --step", "compile", f"{work}/gray.bmp", "--machine", "grbl",
          "--pixel", "4")
    fails("gray takes no passes", 2, "--passes is for on/off", "compile", f"{work}/gray.bmp", *base, "--mode", "gray",
          "--passes", "2")
    fails("--feed is not for DM/PL", 2, "--feed is for --machine grbl", "compile", f"{work}/gray.bmp", "--pixel", "4",
          "--passes", "1", "--feed", "1000")
    fails("--machine takes two names", 2, "--machine must be dmpl or grbl", "compile", f"{work}/gray.bmp",
          "--machine", "ruida")
    fails("the highest power within $30", 2, "--max-power must be from 1 to 255", "compile", f"{work}/gray.bmp",
          *base, "--power", "255", "--max-power", "1000")
    fails("a G-code job file needs no compile options", 2, "is for pictures", "info", job, "--feed", "100")
    reach_x = float(figures(job)["travel_x_mm"].split("..")[1])
    fails("past the X limit (run-ups included): refused", 1, "limit of", "compile", f"{work}/gray.bmp", *base,
          "--origin", "20,35.5", "--limit", f"0,{reach_x - 0.1:.1f}", "-o", f"{work}/limit.nc")
    check("... and nothing is written", not os.path.exists(f"{work}/limit.nc"))
    run("compile", f"{work}/gray.bmp", *base, "--origin", "20,35.5", "--limit", f"0,{reach_x}", "-o", f"{work}/limit.nc")

    # DM/PL stays what it was: --machine dmpl is the default.
    a = run("compile", f"{work}/bw.bmp", "--pixel", "3", "--passes", "2").stdout
    b = run("compile", f"{work}/bw.bmp", "--pixel", "3", "--passes", "2", "--machine", "dmpl").stdout
    check("--machine dmpl is the default, byte for byte", a == b and a.startswith(";:H ECN A U  "))

sys.exit(1 if failures else 0)
