#!/usr/bin/env python3
"""velmar-cli send against a real GRBL 1.1h: its own parser, planner, stepper
timing and 128-byte receive buffer, built from its sources as a host program
(the simulator in third-party/grbl-sim) and put on a pseudo-terminal with
socat. Whole small jobs (on/off, gray, a long overscan) and a resume after a
Stop: every one ends with exit 0, every line answered ok, and the controller
Idle at the work zero when asked afterwards.

The simulator is built once into a cache folder (argument 1, or
VELMAR_GRBL_SIM_CACHE) keyed by the checksum of its sources; the sources come
from VELMAR_THIRD_PARTY/grbl-sim, or ../shared/third-party/grbl-sim beside the
repository. Without them the test is skipped (exit 77). It runs slower than
real time on a busy machine (every clock tick of the controller simulated),
hence the small jobs."""
import fcntl
import hashlib
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time

sys.dont_write_bytecode = True  # no __pycache__ in the source tree
HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
from grbl_pretend import GrblClient  # noqa: E402
import cli_send  # noqa: E402
import testbmp  # noqa: E402

CLI = os.environ["VELMAR_CLI"]
REPO = os.path.dirname(os.path.dirname(HERE))
SKIP = 77
failures = 0

# What the build changes in the sources: a diode laser's defaults (6000
# mm/min, 500 mm/s^2, laser mode on). Part of the cache key.
DEFAULTS_EDITS = [
    ("_MAX_RATE 500.0", "_MAX_RATE 6000.0"),
    ("_ACCELERATION (10.0*60*60)", "_ACCELERATION (500.0*60*60)"),
    ("DEFAULT_LASER_MODE 0", "DEFAULT_LASER_MODE 1"),
]


def check(name, ok, detail=""):
    global failures
    print(("ok   " if ok else "FAIL ") + name + ("" if ok else "  " + str(detail)), flush=True)
    if not ok:
        failures += 1


def sources():
    third = os.environ.get("VELMAR_THIRD_PARTY") or os.path.join(os.path.dirname(REPO), "shared", "third-party")
    folder = os.path.join(third, "grbl-sim")
    tarball = os.path.join(folder, "grbl-1.1h-sim.tar.gz")
    patch = os.path.join(folder, "grbl-sim-fixes.patch")
    return (tarball, patch) if os.path.isfile(tarball) and os.path.isfile(patch) else None


def build(tarball, patch, cache_root):
    """The simulator's folder in the cache, built there first if need be."""
    key = hashlib.sha256()
    for path in (tarball, patch):
        with open(path, "rb") as f:
            key.update(f.read())
    key.update(repr(DEFAULTS_EDITS).encode())
    os.makedirs(cache_root, exist_ok=True)
    done = os.path.join(cache_root, key.hexdigest()[:16])
    with open(os.path.join(cache_root, "lock"), "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)  # two test runs build it once
        if os.path.isfile(os.path.join(done, "grbl_sim.exe")):
            return done
        work = tempfile.mkdtemp(dir=cache_root)
        try:
            subprocess.run(["tar", "xzf", tarball, "-C", work], check=True)
            for top, _, names in os.walk(os.path.join(work, "grbl", "sim")):
                for name in names:
                    if name.endswith((".c", ".h")) or name == "Makefile":
                        path = os.path.join(top, name)
                        with open(path, "rb") as f:
                            text = f.read()
                        with open(path, "wb") as f:
                            f.write(text.replace(b"\r\n", b"\n"))
            subprocess.run(["patch", "-s", "-p1", "-d", work, "-i", patch], check=True)
            defaults = os.path.join(work, "grbl", "defaults.h")
            with open(defaults) as f:
                text = f.read()
            for old, new in DEFAULTS_EDITS:
                if old not in text:
                    raise RuntimeError("grbl/defaults.h has no " + old)
                text = text.replace(old, new)
            with open(defaults, "w") as f:
                f.write(text)
            subprocess.run(["make", "-s", "main", "FLAGS=-O2 -fcommon"], cwd=os.path.join(work, "grbl", "sim"),
                           check=True, stdout=subprocess.DEVNULL)
            exe = os.path.join(work, "grbl", "sim", "grbl_sim.exe")
            # Its first start writes the settings' EEPROM file (the defaults
            # above); it never ends by itself.
            subprocess.run(["timeout", "10", exe, "-n", "-s", "/dev/null"], cwd=work, stdin=subprocess.DEVNULL,
                           stdout=subprocess.DEVNULL, check=False)
            staged = work + ".done"
            os.makedirs(staged)
            shutil.copy2(exe, staged)
            shutil.copy2(os.path.join(work, "EEPROM.DAT"), staged)
            os.rename(staged, done)
        finally:
            shutil.rmtree(work, ignore_errors=True)
    return done


class GrblSim:
    """The simulator on a pseudo-terminal: `path` is the port to open."""

    def __init__(self, built, work):
        self.work = os.path.join(work, "sim")
        os.makedirs(self.work, exist_ok=True)
        shutil.copy2(os.path.join(built, "EEPROM.DAT"), self.work)  # a fresh copy: the cache stays as built
        self.path = os.path.join(work, "grbl-tty")
        exe = os.path.join(built, "grbl_sim.exe")
        self.socat = subprocess.Popen(
            ["socat", "PTY,raw,echo=0,link=" + self.path,
             "EXEC:'%s -n -s /dev/null -b /dev/null',pty,raw,echo=0" % exe],
            cwd=self.work, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE,
            start_new_session=True)
        deadline = time.monotonic() + 10
        while not os.path.exists(self.path) and time.monotonic() < deadline:
            time.sleep(0.05)
        if not os.path.exists(self.path):
            raise RuntimeError("socat made no pseudo-terminal")

    def close(self):
        try:
            os.killpg(self.socat.pid, signal.SIGTERM)  # socat and the simulator it started
        except ProcessLookupError:
            pass
        try:
            self.socat.wait(5)
        except subprocess.TimeoutExpired:
            os.killpg(self.socat.pid, signal.SIGKILL)
            self.socat.wait()

    def status(self):
        """The controller's own answer to '?', asked on a port of our own."""
        client = GrblClient(self.path)
        try:
            client.quiet(0.2)
            return client.status(timeout=10)
        finally:
            client.close()


def send(sim, *args):
    return cli_send.send(sim.path, *args)


def finish(process, timeout=300):
    return cli_send.finish(process, timeout)


def all_answered(err, count):
    """send's summary: every line of the run answered, none in error."""
    m = re.search(r"(\d+) of (\d+) answers", err)
    return bool(m) and m.group(1) == m.group(2) and (count is None or int(m.group(2)) == count)


def idle_at_zero(status):
    m = re.match(r"<Idle\|[MW]Pos:(-?[\d.]+),(-?[\d.]+),", status or "")
    return bool(m) and abs(float(m.group(1))) < 0.01 and abs(float(m.group(2))) < 0.01


def main():
    found = sources()
    if not found:
        print("skipped: no third-party/grbl-sim (set VELMAR_THIRD_PARTY)")
        return SKIP
    if not shutil.which("socat"):
        print("FAIL socat is missing (scripts/setup installs it)")
        return 1
    cache = (sys.argv[1] if len(sys.argv) > 1 else None) or os.environ.get("VELMAR_GRBL_SIM_CACHE") or \
        os.path.join(tempfile.gettempdir(), "velmar-grbl-sim")
    began = time.monotonic()
    built = build(*found, cache)
    print("simulator ready in %.0f s: %s" % (time.monotonic() - began, built), flush=True)

    with tempfile.TemporaryDirectory() as work:
        os.environ["XDG_DATA_HOME"] = os.path.join(work, "data")
        # Small pictures: grey shades in the upper rows, black and white
        # dots below, so both modes burn.
        picture = os.path.join(work, "small.bmp")
        testbmp.write(picture, [[(x * 255 // 24,) * 3 if y < 4 else
                                 ((0, 0, 0) if (x * 7 + y * 13) % 5 < 2 else (255, 255, 255)) for x in range(24)]
                                for y in range(8)])
        longer = os.path.join(work, "longer.bmp")
        testbmp.write(longer, [[(0, 0, 0) if (x * 7 + y * 13) % 5 < 2 else (255, 255, 255) for x in range(24)]
                               for y in range(24)])
        common = ["--machine", "grbl", "--step", "0.1", "--pixel", "2", "--feed", "2000"]
        jobs = {
            "on/off": (picture, ["--mode", "onoff"]),
            "gray": (picture, ["--mode", "gray", "--min-power", "100"]),
            "overscan": (picture, ["--mode", "gray", "--overscan", "3", "--one-way"]),
            "to stop": (longer, ["--mode", "onoff"]),
        }
        files = {}
        for name, (source, options) in jobs.items():
            files[name] = os.path.join(work, name.replace("/", "").replace(" ", "-") + ".nc")
            subprocess.run([CLI, "compile", source, *common, *options, "-o", files[name]], check=True,
                           capture_output=True)
        count = {name: len(open(path).read().splitlines()) for name, path in files.items()}

        sim = GrblSim(built, work)
        try:
            # Whole jobs: exit 0, every line answered ok, Idle at the work
            # zero when asked afterwards.
            for name in ("on/off", "gray", "overscan"):
                code, err = finish(send(sim, files[name]))
                status = sim.status()
                check(f"{name}: the whole job ({count[name]} lines), every line answered ok",
                      code == 0 and "sent the whole job" in err and all_answered(err, count[name]), f"{code}: {err}")
                check(f"{name}: the controller Idle at the work zero afterwards", idle_at_zero(status), status)

            # A Stop in the middle, then the resume at the line send offered.
            process = send(sim, files["to stop"])
            time.sleep(8)
            process.send_signal(signal.SIGINT)
            code, err = finish(process)
            status = sim.status()
            m = re.search(r"to go on: --from-line (\d+)", err)
            check("Stop: exit 130, the line to go on from offered, the controller Idle at the work zero",
                  code == 130 and m is not None and 5 <= int(m.group(1)) < count["to stop"] and idle_at_zero(status),
                  f"{code} {status}: {err}")
            if m:
                resume = m.group(1)
                # A resume from early on is most of the job again: the
                # simulator runs slower than a real controller on a busy machine.
                code, err = finish(send(sim, files["to stop"], "--from-line", resume), 600)
                status = sim.status()
                check(f"the resume from line {resume}: exit 0, every line answered ok",
                      code == 0 and "sent the whole job" in err and all_answered(err, None), f"{code}: {err}")
                check("the resume: the controller Idle at the work zero afterwards", idle_at_zero(status), status)
        finally:
            sim.close()
            _, socat_err = sim.socat.communicate()
            if failures and socat_err.strip():
                print("socat:", socat_err.decode("utf-8", "replace").strip())
    print("grbl-sim tests: %s in %.0f s" % ("all passed" if failures == 0 else f"{failures} failed",
                                             time.monotonic() - began))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
