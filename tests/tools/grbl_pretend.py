#!/usr/bin/env python3
"""A pretend GRBL 1.1 controller in laser mode on a pseudo-terminal, for tests.

It speaks GRBL 1.1's serial interface as its public documents describe it:

- the greeting "Grbl 1.1h ['$' for help]" at start and after a soft reset
  (Ctrl-X, 0x18);
- a receive buffer of 128 bytes: a byte that arrives while it is full is an
  overrun. Unlike a real controller it keeps the byte (the line is not lost)
  and records the overrun, for the test to fail on;
- one answer per line, "ok" or "error:N" (GRBL 1.1's error codes), after a
  processing delay; an empty line is answered "ok";
- the real-time commands, taken out of the stream: "?" (a status report
  <Idle|MPos:x,y,z|FS:feed,speed>, Run, Hold:0, Hold:1, Alarm, with Bf when
  $10 asks for it), "!" feed hold, "~" resume, Ctrl-X;
- "$" commands: $$ (the settings), $N=V, $X (unlock), $H (home), $G, $I, $N,
  $#, $C; alarms on demand (alarm()), from a control file, or from soft
  limits when $20=1; ALARM:3 for a reset while moving.

Motion. Every G0/G1 (and G2/G3, taken as straight moves) goes into a planner
of 15 blocks (--planner-blocks) and is timed as GRBL's planner plans it, in a
virtual clock that needs no real waiting:

- each block is a trapezoid: it speeds up at the acceleration its axes allow
  along it ($120.., the lowest of acceleration/|component|), cruises at its
  nominal speed (F for G1, the maximum rate $110.. for G0, both held to the
  axes' maximum rates) and slows down for what comes next;
- at each junction the entry speed is held to the junction deviation's ($11)
  speed for the angle between the blocks (none when the move turns back,
  unlimited straight on, never above either block's nominal speed);
- on every new block the buffer is planned again, GRBL's way: backwards
  from the newest block, which must be able to stop at its end, then
  forwards from the block being executed;
- a block is executed, and the virtual clock advanced by its trapezoid, when
  its room in the planner is needed (the stream keeps the planner full, as a
  sender that keeps up does), when the program needs the machine to stop
  (M3/M4/M5 changes force a stop in laser mode; G4), or when the stream has
  been quiet for --drain-after seconds (the job is over: the planner runs
  empty). Motion never waits for real time unless --pace X is given (then a
  block ends no sooner than its virtual end / X real seconds after motion
  began), so a job of an hour is streamed in seconds.

The serial line. A pseudo-terminal hands bytes over at once; with --baud B
(8N1: ten bits a byte) the bytes reach the receive buffer, and the answers
the sender, no faster than the line carries them, each direction on its
own (a serial line is full duplex). Without it the line takes no time.

Not modelled: the controller's own parsing time (beyond the processing
delay, which is real time and not counted as motion), the stepper segment
buffer and step timing (AMASS), a feed hold's deceleration distance (the hold
freezes the virtual clock; Hold:1 lasts --hold-delay real seconds), arcs,
inverse time feed, the rapid and feed overrides, probing, jogging. Lengths are
taken in whole steps ($100..) as GRBL does.

Use in a test (python):
    with PretendGrbl() as grbl:           # grbl.path is the port to open
        ...
        grbl.motion_seconds, grbl.errors, grbl.overruns, grbl.lines

or as a program, which prints the port's path and runs until SIGTERM:
    grbl_pretend.py [--delay S] [--pace X] [--baud B] [--planner-blocks N] [--set N=V ...]
                    [--alarm-at-start] [--control FILE] [--report FILE]
The control file is read every 50 ms: a line "alarm N" raises ALARM:N,
"unplug" closes the port, "quit" ends. --report writes a JSON summary on exit.
"""
import json
import math
import os
import queue
import select
import signal
import sys
import termios
import threading
import time
import tty
from collections import deque

GREETING = b"\r\nGrbl 1.1h ['$' for help]\r\n"
RX_SIZE = 128
LINE_LIMIT = 80  # GRBL's line buffer: 79 characters and the end
HELP = b"[HLP:$$ $# $G $I $N $x=val $Nx=line $J=line $SLP $C $X $H ~ ! ? ctrl-x]\r\n"

DEFAULT_SETTINGS = {
    0: 10, 1: 25, 2: 0, 3: 0, 4: 0, 5: 0, 6: 0, 10: 1, 11: 0.010, 12: 0.002, 13: 0,
    20: 0, 21: 0, 22: 0, 23: 0, 24: 25.0, 25: 500.0, 26: 250, 27: 1.0,
    30: 1000, 31: 0, 32: 1,
    100: 80.0, 101: 80.0, 102: 80.0, 110: 6000.0, 111: 6000.0, 112: 500.0,
    120: 500.0, 121: 500.0, 122: 10.0, 130: 400.0, 131: 400.0, 132: 50.0,
}
INTEGER_SETTINGS = {0, 1, 2, 3, 4, 5, 6, 10, 13, 20, 21, 22, 23, 26, 30, 31, 32}

# G-code groups as GRBL 1.1 knows them.
MOTION = {0, 1, 2, 3, 38, 80}
GROUPS = {
    "motion": MOTION, "plane": {17, 18, 19}, "distance": {90, 91}, "feedmode": {93, 94},
    "units": {20, 21}, "wcs": {54, 55, 56, 57, 58, 59},
    "nonmodal": {4, 10, 28, 30, 53, 92},
}
M_GROUPS = {"stop": {0, 1, 2, 30}, "spindle": {3, 4, 5}, "coolant": {7, 8, 9}}
KNOWN_LETTERS = set("FGIJKLMNPRSTXYZ")


class Block:
    __slots__ = ("length", "unit", "nominal", "accel", "max_entry_sq", "entry_sq", "end", "laser")


class Planner:
    """GRBL's look-ahead planner over a virtual clock."""

    def __init__(self, settings, size):
        self.settings = settings
        self.size = size
        self.blocks = deque()
        self.steps = [0, 0, 0]  # where the last planned block ends, in steps
        self.previous_unit = None
        self.previous_nominal = 0.0
        self.seconds = 0.0
        self.burn_mm = 0.0
        self.travel_mm = 0.0
        self.moves = 0
        self.position = [0.0, 0.0, 0.0]  # where the executed moves have taken the head, mm
        self.feed_now = 0.0

    def full(self):
        return len(self.blocks) >= self.size

    def empty(self):
        return not self.blocks

    def _axis(self, base, i):
        return float(self.settings[base + i])

    def add(self, target_mm, rapid, feed_mm_min, laser):
        steps = [round(target_mm[i] * self._axis(100, i)) for i in range(3)]
        delta_mm = [(steps[i] - self.steps[i]) / self._axis(100, i) for i in range(3)]
        if steps == self.steps:
            return  # no step to take: GRBL drops the block
        self.steps = steps
        length = math.sqrt(sum(d * d for d in delta_mm))
        unit = [d / length for d in delta_mm]
        rate = min(self._axis(110, i) / abs(unit[i]) for i in range(3) if abs(unit[i]) > 1e-12)
        accel = min(self._axis(120, i) / abs(unit[i]) for i in range(3) if abs(unit[i]) > 1e-12)
        b = Block()
        b.length = length
        b.unit = unit
        b.nominal = (rate if rapid else min(feed_mm_min, rate)) / 60.0
        b.accel = accel
        b.laser = laser
        b.end = [steps[i] / self._axis(100, i) for i in range(3)]
        if not self.blocks:
            b.max_entry_sq = 0.0
        else:
            prev = self.previous_unit
            cos_theta = -sum(prev[i] * unit[i] for i in range(3))
            if cos_theta > 0.999999:
                junction_sq = 0.0
            elif cos_theta < -0.999999:
                junction_sq = float("inf")
            else:
                j = [unit[i] - prev[i] for i in range(3)]
                jl = math.sqrt(sum(v * v for v in j))
                j = [v / jl for v in j]
                junction_accel = min(self._axis(120, i) / abs(j[i]) for i in range(3) if abs(j[i]) > 1e-12)
                sin_half = math.sqrt(0.5 * (1.0 - cos_theta))
                junction_sq = max(0.0, junction_accel * float(self.settings[11]) * sin_half / (1.0 - sin_half))
            b.max_entry_sq = min(junction_sq, b.nominal ** 2, self.previous_nominal ** 2)
        b.entry_sq = b.max_entry_sq
        self.previous_unit = unit
        self.previous_nominal = b.nominal
        self.blocks.append(b)
        self.moves += 1
        self._replan()

    def _replan(self):
        blocks = self.blocks
        # Backwards: the newest block must be able to stop at its end; the
        # block in execution (the oldest) keeps its entry.
        next_entry_sq = 0.0
        for i in range(len(blocks) - 1, 0, -1):
            b = blocks[i]
            b.entry_sq = min(b.max_entry_sq, next_entry_sq + 2 * b.accel * b.length)
            next_entry_sq = b.entry_sq
        # Forwards: no block entered faster than the one before can reach.
        for i in range(len(blocks) - 1):
            b = blocks[i]
            reach = b.entry_sq + 2 * b.accel * b.length
            if blocks[i + 1].entry_sq > reach:
                blocks[i + 1].entry_sq = reach

    def oldest_seconds(self):
        b = self.blocks[0]
        exit_sq = self.blocks[1].entry_sq if len(self.blocks) > 1 else 0.0
        return trapezoid(b.length, math.sqrt(b.entry_sq), math.sqrt(exit_sq), b.nominal, b.accel)

    def execute_oldest(self):
        t = self.oldest_seconds()
        b = self.blocks.popleft()
        self.seconds += t
        self.position = list(b.end)
        self.feed_now = b.nominal * 60
        if b.laser:
            self.burn_mm += b.length
        else:
            self.travel_mm += b.length
        return t

    def from_rest(self):
        """After a hold: the block in hand starts again from rest."""
        if self.blocks:
            self.blocks[0].entry_sq = 0.0
            self._replan()

    def clear(self):
        self.blocks.clear()
        self.steps = [round(self.position[i] * self._axis(100, i)) for i in range(3)]
        self.feed_now = 0.0


def trapezoid(length, v0, v1, nominal, accel):
    v0 = min(v0, nominal)
    v1 = min(v1, nominal)
    cruise_from = (nominal * nominal - v0 * v0) / (2 * accel)
    cruise_to = length - (nominal * nominal - v1 * v1) / (2 * accel)
    if cruise_to >= cruise_from:
        return (nominal - v0) / accel + (cruise_to - cruise_from) / nominal + (nominal - v1) / accel
    peak = math.sqrt(max((2 * accel * length + v0 * v0 + v1 * v1) / 2, v0 * v0, v1 * v1))
    return (peak - v0) / accel + (peak - v1) / accel


class Wire:
    """One direction of a serial line: bytes put on it arrive one byte time
    after another, from when the line is free."""

    def __init__(self, byte_seconds):
        self.byte_seconds = byte_seconds
        self.segments = deque()  # [when the first byte has arrived, bytes]
        self.free_at = 0.0

    def __bool__(self):
        return bool(self.segments)

    def put(self, data, now):
        if not data:
            return
        start = max(self.free_at, now)
        self.segments.append([start + self.byte_seconds, bytes(data)])
        self.free_at = start + len(data) * self.byte_seconds

    def take(self, now):
        """The bytes that have arrived by `now`."""
        out = bytearray()
        while self.segments:
            first, data = self.segments[0]
            if now < first:
                break
            n = min(len(data), int((now - first) / self.byte_seconds) + 1)
            out += data[:n]
            if n == len(data):
                self.segments.popleft()
            else:
                self.segments[0] = [first + n * self.byte_seconds, data[n:]]
        return bytes(out)


class GcodeError(Exception):
    def __init__(self, code):
        super().__init__(code)
        self.code = code


class PretendGrbl:
    def __init__(self, delay=0.0002, pace=None, planner_blocks=15, settings=None, drain_after=0.2,
                 hold_delay=0.03, alarm_at_start=False, control_file=None, baud=None):
        self.master, self.slave = os.openpty()
        tty.setraw(self.master)
        tty.setraw(self.slave)  # held open so that the pair outlives the program's close
        self.path = os.ttyname(self.slave)
        self.settings = dict(DEFAULT_SETTINGS)
        self.settings.update(settings or {})
        self.delay = delay
        self.pace = pace
        self.drain_after = drain_after
        self.hold_delay = hold_delay
        self.control_file = control_file
        self.byte_seconds = 10.0 / baud if baud else 0.0
        self.inbound = Wire(self.byte_seconds)   # sender -> controller
        self.outbound = Wire(self.byte_seconds)  # controller -> sender
        self.planner = Planner(self.settings, planner_blocks)
        self.rx = bytearray()
        # What a test looks at.
        self.lines = []        # every line taken from the buffer, as received
        self.errors = []       # (line index, line, code)
        self.overruns = []     # buffer fill when a byte arrived with no room
        self.alarms = []       # alarm codes raised
        self.resets = 0
        self.most_in_rx = 0
        self.unexpected = []   # exceptions inside the controller
        # State.
        self.alarm_code = None
        self.critical = False  # an alarm that wants a reset before anything
        self.hold = None       # None, 1 (stopping), 0 (stopped)
        self.hold_since = 0.0
        self.next_line_at = 0.0
        self.last_input = time.monotonic()
        self.motion_started_real = None
        self.motion_started_virtual = 0.0
        self.pending_status = False
        self.commands = queue.Queue()
        self.stopped = threading.Event()
        self.unplugged = False
        self._reset_modal()
        if alarm_at_start:
            self.alarm_code = 0
        self._thread = threading.Thread(target=self._run, daemon=True)

    # --- the test's side -------------------------------------------------
    def start(self):
        self._write(GREETING)
        if self.alarm_code is not None:
            self._write(b"[MSG:'$H'|'$X' to unlock]\r\n")
        self._thread.start()
        return self

    def close(self):
        self.stopped.set()
        if self._thread.is_alive():
            self._thread.join(5)
        for fd in (self.master, self.slave):
            try:
                os.close(fd)
            except OSError:
                pass

    def __enter__(self):
        return self.start()

    def __exit__(self, *exc):
        self.close()

    def alarm(self, code):
        """Raises ALARM:code as a limit switch or a homing failure would."""
        self.commands.put(("alarm", code))

    def unplug(self):
        self.commands.put(("unplug", None))

    @property
    def motion_seconds(self):
        return self.planner.seconds

    @property
    def burn_mm(self):
        return self.planner.burn_mm

    def idle(self):
        return self.planner.empty() and self.hold is None and self.alarm_code is None

    def summary(self):
        return {"lines": len(self.lines), "errors": self.errors, "overruns": len(self.overruns),
                "most_in_rx": self.most_in_rx, "alarms": self.alarms, "resets": self.resets,
                "motion_seconds": self.planner.seconds, "burn_mm": self.planner.burn_mm,
                "travel_mm": self.planner.travel_mm, "moves": self.planner.moves,
                "unexpected": self.unexpected, "received": [l.decode("latin-1") for l in self.lines],
                "alarm_code": self.alarm_code, "idle": self.idle(), "position": list(self.planner.position[:2])}

    # --- the controller's loop ------------------------------------------
    def _write(self, data):
        if self.unplugged:
            return
        if self.byte_seconds:
            self.outbound.put(data, time.monotonic())
            return
        self._write_now(data)

    def _write_now(self, data):
        try:
            os.write(self.master, data)
        except OSError:
            pass

    def _run(self):
        next_control = 0.0
        while not self.stopped.is_set():
            try:
                timeout = 0.0005 if self._has_line() or self.inbound or self.outbound else 0.01
                ready, _, _ = select.select([] if self.unplugged else [self.master], [], [], timeout)
                if ready:
                    try:
                        data = os.read(self.master, 4096)
                    except OSError:
                        data = b""
                    if self.byte_seconds:
                        self.inbound.put(data, time.monotonic())
                    else:
                        for byte in data:
                            self._receive(byte)
                    if data:
                        self.last_input = time.monotonic()
                if self.byte_seconds:
                    now = time.monotonic()
                    for byte in self.inbound.take(now):
                        self._receive(byte)
                    arrived = self.outbound.take(now)
                    if arrived and not self.unplugged:
                        self._write_now(arrived)
                while True:
                    try:
                        what, value = self.commands.get_nowait()
                    except queue.Empty:
                        break
                    self._command(what, value)
                now = time.monotonic()
                if self.control_file and now >= next_control:
                    next_control = now + 0.05
                    self._read_control()
                if self.hold == 1 and now - self.hold_since >= self.hold_delay:
                    self.hold = 0
                self._process_lines()
                self._drain_when_quiet()
            except Exception as e:  # recorded for the test; the controller goes on
                self.unexpected.append(repr(e))

    def _command(self, what, value):
        if what == "alarm":
            self._raise_alarm(value)
        elif what == "unplug":
            self.unplugged = True
            for fd in (self.master, self.slave):
                try:
                    os.close(fd)
                except OSError:
                    pass
        elif what == "quit":
            self.stopped.set()

    def _read_control(self):
        try:
            with open(self.control_file, "r+") as f:
                text = f.read()
                f.seek(0)
                f.truncate()
        except OSError:
            return
        for line in text.splitlines():
            words = line.split()
            if words[:1] == ["alarm"] and len(words) == 2:
                self._command("alarm", int(words[1]))
            elif words in (["unplug"], ["quit"]):
                self._command(words[0], None)

    def _receive(self, byte):
        if byte == 0x18:
            self._soft_reset()
        elif byte == ord("?"):
            self._status()
        elif byte == ord("!"):
            if self.alarm_code is None and self.hold is None:
                moving = not self.planner.empty()
                self.hold = 1 if moving else 0
                self.hold_since = time.monotonic()
        elif byte == ord("~"):
            if self.hold == 0:
                self.hold = None
                self.planner.from_rest()
                self._motion_epoch()
        elif byte >= 0x80:
            pass  # overrides: not modelled
        else:
            if len(self.rx) >= RX_SIZE:
                self.overruns.append(len(self.rx))
            self.rx.append(byte)
            self.most_in_rx = max(self.most_in_rx, len(self.rx))

    def _has_line(self):
        return b"\n" in self.rx or b"\r" in self.rx

    def _state_text(self):
        if self.alarm_code is not None:
            return "Alarm"
        if self.hold is not None:
            return "Hold:%d" % self.hold
        return "Idle" if self.planner.empty() else "Run"

    def _status(self):
        p = self.planner.position
        mask = int(self.settings[10])
        if mask & 1:
            where = "MPos:%.3f,%.3f,%.3f" % tuple(p)
        else:
            where = "WPos:%.3f,%.3f,%.3f" % tuple(p[i] - self.offset[i] for i in range(3))
        fields = [self._state_text(), where]
        if mask & 2:
            fields.append("Bf:%d,%d" % (self.planner.size - len(self.planner.blocks), max(RX_SIZE - len(self.rx), 0)))
        running = self._state_text() == "Run"
        fields.append("FS:%d,%d" % (round(self.planner.feed_now) if running else 0, self.s if running else 0))
        self._write(("<" + "|".join(fields) + ">\r\n").encode())

    def _soft_reset(self):
        moving = not self.planner.empty() and self.hold != 0
        self.rx.clear()
        self.planner.clear()
        self.hold = None
        self.resets += 1
        self._reset_modal()
        if moving and self.alarm_code is None:
            self.alarm_code = 3
            self.alarms.append(3)
            self._write(b"ALARM:3\r\n")
        self.critical = False
        self._write(GREETING)
        if self.alarm_code is not None:
            self._write(b"[MSG:'$H'|'$X' to unlock]\r\n")

    def _raise_alarm(self, code):
        self.alarms.append(code)
        self.planner.clear()
        self.hold = None
        self.alarm_code = code
        self._write(b"ALARM:%d\r\n" % code)
        if code in (1, 2):
            self.critical = True
            self._write(b"[MSG:Reset to continue]\r\n")

    def _reset_modal(self):
        self.motion = 0
        self.units = 1.0
        self.absolute = True
        self.spindle = 5
        self.s = 0
        self.feed = 0.0
        self.offset = [0.0, 0.0, 0.0]

    def _motion_epoch(self):
        self.motion_started_real = time.monotonic()
        self.motion_started_virtual = self.planner.seconds

    def _may_execute(self):
        """Whether the block in hand may end now (always, unless paced)."""
        if self.hold is not None or self.planner.empty():
            return False
        if self.pace is None:
            return True
        if self.motion_started_real is None:
            self._motion_epoch()
        due = self.motion_started_real + (self.planner.seconds + self.planner.oldest_seconds()
                                          - self.motion_started_virtual) / self.pace
        return time.monotonic() >= due

    def _synchronize(self):
        """Every planned move ends; False when that has to wait."""
        while not self.planner.empty():
            if not self._may_execute():
                return False
            self.planner.execute_oldest()
        self.motion_started_real = None
        return True

    def _drain_when_quiet(self):
        if self.planner.empty() or self._has_line():
            return
        if time.monotonic() - self.last_input >= self.drain_after:
            self._synchronize()

    def _process_lines(self):
        while self._has_line() and not self.stopped.is_set():
            now = time.monotonic()
            if now < self.next_line_at or self.critical:
                return
            end = min(i for i in (self.rx.find(b"\n"), self.rx.find(b"\r")) if i >= 0)
            raw = bytes(self.rx[:end])
            outcome = self._execute(raw)
            if outcome is None:
                return  # waits: the planner is full or the machine must stop first
            del self.rx[:end + 1]
            self.lines.append(raw)
            if outcome == 0:
                self._write(b"ok\r\n")
            else:
                self.errors.append((len(self.lines) - 1, raw, outcome))
                self._write(b"error:%d\r\n" % outcome)
            self.next_line_at = now + self.delay

    # --- one line --------------------------------------------------------
    def _execute(self, raw):
        """0 for ok, an error code, or None when the line must wait."""
        text = []
        in_paren = False
        for ch in raw.decode("latin-1"):
            if in_paren:
                in_paren = ch != ")"
            elif ch == "(":
                in_paren = True
            elif ch == ";":
                break
            elif ch not in " \t":
                text.append(ch.upper())
        line = "".join(text)
        if len(line) >= LINE_LIMIT:
            return 11
        if not line:
            return 0
        if line.startswith("$"):
            return self._system(line)
        if self.alarm_code is not None:
            return 9
        try:
            return self._gcode(line)
        except GcodeError as e:
            return e.code

    def _system(self, line):
        idle = self.planner.empty() and self.hold is None
        if line == "$":
            self._write(HELP)
            return 0
        if line == "$$":
            if not (idle or self.alarm_code is not None):
                return 8
            for key in sorted(self.settings):
                value = self.settings[key]
                shown = "%d" % value if key in INTEGER_SETTINGS else "%.3f" % value
                self._write(("$%d=%s\r\n" % (key, shown)).encode())
            return 0
        if line == "$X":
            if self.alarm_code is not None:
                self.alarm_code = None
                self._write(b"[MSG:Caution: Unlocked]\r\n")
            return 0
        if line == "$H":
            if not int(self.settings[22]):
                return 5
            if not (idle or self.alarm_code is not None):
                return 8
            self.planner.clear()
            self.planner.position = [0.0, 0.0, 0.0]
            self.planner.clear()
            self.alarm_code = None
            return 0
        if line == "$G":
            self._write(("[GC:G%d G54 G17 %s %s G94 M%d M9 T0 F%g S%d]\r\n" % (
                self.motion, "G21" if self.units == 1.0 else "G20", "G90" if self.absolute else "G91",
                self.spindle, self.feed, self.s)).encode())
            return 0
        if line == "$I":
            self._write(b"[VER:1.1h.20190825:]\r\n[OPT:V,15,128]\r\n")
            return 0
        if line == "$N":
            self._write(b"$N0=\r\n$N1=\r\n")
            return 0
        if line == "$#":
            for name in ("G54", "G55", "G56", "G57", "G58", "G59", "G28", "G30", "G92"):
                self._write(b"[%s:0.000,0.000,0.000]\r\n" % name.encode())
            self._write(b"[TLO:0.000]\r\n[PRB:0.000,0.000,0.000:0]\r\n")
            return 0
        if line[1:2].isdigit() and "=" in line:
            key, _, value = line[1:].partition("=")
            if not key.isdigit() or int(key) not in self.settings:
                return 3
            try:
                number = float(value)
            except ValueError:
                return 2
            if number < 0:
                return 4
            if not (idle or self.alarm_code is not None):
                return 8
            self.settings[int(key)] = int(number) if int(key) in INTEGER_SETTINGS else number
            return 0
        return 3

    def _gcode(self, line):
        words = []
        i = 0
        while i < len(line):
            letter = line[i]
            if not letter.isalpha():
                raise GcodeError(1)
            j = i + 1
            while j < len(line) and (line[j].isdigit() or line[j] in ".-+"):
                j += 1
            number = line[i + 1:j]
            try:
                value = float(number)
            except ValueError:
                raise GcodeError(2)
            if letter not in KNOWN_LETTERS:
                raise GcodeError(20)
            words.append((letter, value))
            i = j
        seen_groups = {}
        values = {}
        gcodes = []
        mcodes = []
        for letter, value in words:
            if letter == "G":
                code = int(value)
                if value != code or not any(code in g for g in GROUPS.values()):
                    raise GcodeError(20)
                group = next(name for name, g in GROUPS.items() if code in g)
                if group in seen_groups:
                    raise GcodeError(21)
                seen_groups[group] = code
                gcodes.append(code)
            elif letter == "M":
                code = int(value)
                if value != code or not any(code in g for g in M_GROUPS.values()):
                    raise GcodeError(20)
                group = "m" + next(name for name, g in M_GROUPS.items() if code in g)
                if group in seen_groups:
                    raise GcodeError(21)
                seen_groups[group] = code
                mcodes.append(code)
            else:
                if letter in values:
                    raise GcodeError(25)
                values[letter] = value
        if "N" in values and not (1 <= values["N"] <= 9999999):
            raise GcodeError(27)
        for letter in "FSPT":
            if values.get(letter, 0) < 0:
                raise GcodeError(4)
        axes = [a for a in "XYZ" if a in values]
        # What this block changes, in GRBL's order of execution.
        units = self.units
        if "units" in seen_groups:
            units = 25.4 if seen_groups["units"] == 20 else 1.0
        motion = seen_groups.get("motion", self.motion)
        nonmodal = seen_groups.get("nonmodal")
        if motion == 80 and axes and nonmodal is None:
            raise GcodeError(31)
        feed = self.feed
        if "F" in values:
            feed = values["F"] * units
        moving = bool(axes) and nonmodal in (None, 53) and motion in (0, 1, 2, 3)
        if moving and motion in (1, 2, 3) and feed <= 0:
            raise GcodeError(22)
        if nonmodal == 4 and "P" not in values:
            raise GcodeError(28)
        unused = [l for l in "IJKR" if l in values and motion not in (2, 3)]
        if unused or ("P" in values and nonmodal != 4):
            raise GcodeError(36)
        spindle = seen_groups.get("mspindle", self.spindle)
        # Laser mode: a change of M3/M4/M5 stops the machine first.
        if spindle != self.spindle and int(self.settings[32]):
            if not self._synchronize():
                return None
        if nonmodal == 4 and not self._synchronize():
            return None
        if moving and self.planner.full():
            if not self._may_execute():
                return None
            self.planner.execute_oldest()
        # The block is accepted: commit its state.
        self.units = units
        self.feed = feed
        if "S" in values:
            self.s = values["S"]
        self.spindle = spindle
        if "distance" in seen_groups:
            self.absolute = seen_groups["distance"] == 90
        if "motion" in seen_groups:
            self.motion = motion
        if nonmodal == 4:
            self.planner.seconds += values["P"]
        if nonmodal == 92:
            for n, a in enumerate("XYZ"):
                if a in values:
                    self.offset[n] = self.planner.position[n] - values[a] * units
            return 0
        if 2 in mcodes or 30 in mcodes:
            if not self._synchronize():
                return None
            self._reset_modal()
            self._write(b"[MSG:Pgm End]\r\n")
        if moving:
            current = [self.planner.steps[n] / float(self.settings[100 + n]) for n in range(3)]
            target = list(current)
            for n, a in enumerate("XYZ"):
                if a in values:
                    v = values[a] * units
                    if nonmodal == 53:
                        target[n] = v  # machine coordinates
                    else:
                        target[n] = (v + self.offset[n]) if self.absolute else current[n] + v
            if int(self.settings[20]):
                for n in range(3):
                    if target[n] < 0 or target[n] > float(self.settings[130 + n]):
                        self._raise_alarm(2)
                        return 0
            laser = motion in (1, 2, 3) and self.spindle in (3, 4) and self.s > 0
            if self.planner.empty():
                self._motion_epoch()
            self.planner.add(target, motion == 0, feed, laser)
        return 0


class GrblClient:
    """The test's end of the line: opens the port as a sender would."""

    def __init__(self, path):
        self.fd = os.open(path, os.O_RDWR | os.O_NOCTTY)
        tty.setraw(self.fd, termios.TCSANOW)  # keeping what waits already: the greeting
        self.pending = b""
        self.pushed = []  # lines that answer no command: ALARM, [MSG:...], greetings

    def close(self):
        os.close(self.fd)

    def send(self, data):
        os.write(self.fd, data)

    def read_line(self, timeout=5.0):
        deadline = time.monotonic() + timeout
        while b"\n" not in self.pending:
            left = deadline - time.monotonic()
            if left <= 0:
                return None
            ready, _, _ = select.select([self.fd], [], [], left)
            if ready:
                try:
                    chunk = os.read(self.fd, 4096)
                except OSError:
                    return None
                if not chunk:
                    return None
                self.pending += chunk
        line, _, self.pending = self.pending.partition(b"\n")
        return line.rstrip(b"\r").decode("latin-1")

    def lines_until(self, predicate, timeout=5.0):
        """Lines read until one satisfies predicate (included); None on time-out."""
        got = []
        deadline = time.monotonic() + timeout
        while True:
            line = self.read_line(max(deadline - time.monotonic(), 0.001))
            if line is None:
                return None
            got.append(line)
            if predicate(line):
                return got

    def command(self, line, timeout=5.0):
        """Sends one line; the lines answered up to its ok or error."""
        self.send(line.encode("latin-1") + b"\n")
        return self.lines_until(lambda l: l == "ok" or l.startswith("error:"), timeout)

    def status(self, timeout=2.0):
        self.send(b"?")
        got = self.lines_until(lambda l: l.startswith("<"), timeout)
        return got[-1] if got else None

    def quiet(self, seconds=0.3):
        """Every line that arrives until `seconds` pass without one."""
        got = []
        while True:
            line = self.read_line(seconds)
            if line is None:
                return got
            got.append(line)

    def stream(self, lines, timeout=60.0):
        """Character counting: a line goes out only while every line sent and
        not yet answered fits in the controller's 128 bytes. Returns the
        answer of every line, in order (ok or error:N)."""
        answers = []
        in_flight = deque()
        i = 0
        deadline = time.monotonic() + timeout
        while len(answers) < len(lines):
            while i < len(lines) and sum(in_flight) + len(lines[i]) + 1 <= RX_SIZE:
                data = lines[i].encode("latin-1") + b"\n"
                self.send(data)
                in_flight.append(len(data))
                i += 1
            line = self.read_line(max(deadline - time.monotonic(), 0.001))
            if line is None:
                raise TimeoutError("no answer after line %d of %d" % (len(answers), len(lines)))
            if line == "ok" or line.startswith("error:"):
                answers.append(line)
                in_flight.popleft()
            elif line:
                self.pushed.append(line)
        return answers


def main(argv):
    import argparse
    parser = argparse.ArgumentParser(description="A pretend GRBL 1.1 controller on a pseudo-terminal.")
    parser.add_argument("--delay", type=float, default=0.0002, help="processing time of a line, s")
    parser.add_argument("--pace", type=float, default=None, help="virtual seconds of motion per real second")
    parser.add_argument("--planner-blocks", type=int, default=15)
    parser.add_argument("--baud", type=int, default=None, help="the serial line's pace (8N1); none: at once")
    parser.add_argument("--drain-after", type=float, default=0.2)
    parser.add_argument("--set", action="append", default=[], metavar="N=V", help="a setting, as $N=V")
    parser.add_argument("--alarm-at-start", action="store_true")
    parser.add_argument("--control", help="a file read every 50 ms for 'alarm N', 'unplug', 'quit'")
    parser.add_argument("--report", help="a JSON summary written on exit")
    args = parser.parse_args(argv)
    settings = {}
    for item in args.set:
        key, _, value = item.lstrip("$").partition("=")
        settings[int(key)] = float(value) if "." in value else int(value)
    grbl = PretendGrbl(delay=args.delay, pace=args.pace, planner_blocks=args.planner_blocks, settings=settings,
                       drain_after=args.drain_after, alarm_at_start=args.alarm_at_start, control_file=args.control,
                       baud=args.baud)
    signal.signal(signal.SIGTERM, lambda *_: grbl.stopped.set())
    signal.signal(signal.SIGINT, lambda *_: grbl.stopped.set())
    grbl.start()
    print(grbl.path, flush=True)
    while not grbl.stopped.is_set():
        grbl.stopped.wait(0.1)
    grbl.close()
    if args.report:
        with open(args.report, "w") as f:
            json.dump(grbl.summary(), f, indent=1, default=lambda b: b.decode("latin-1"))
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
