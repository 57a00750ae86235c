#!/usr/bin/env bash
# Times the Lanczos-3 resampling of the benchmark's 4000 x 3000 picture to
# 1500 x 1125 three ways in one run: ours (velmar_imaging_bench), Pillow's
# Image.resize(size, Image.LANCZOS) and `vips resize` on one thread
# (VIPS_CONCURRENCY=1).
#
#   bench/resize_compare.sh [BUILD_DIR] [RUNS]
#
# Each figure is the best of RUNS (default 5), as wall time and as the CPU
# time of the process (the fairer one on a shared machine). Pillow is timed
# inside Python around resize() alone, on a picture already decoded. vips
# runs as a command on its own memory-mapped .v file; the time of the same
# command cropping one pixel (start-up, the file's header, writing a tiny
# result) is given beside it and taken off for "vips net".
# Needs python3-pil and libvips-tools (scripts/setup --bench).
set -euo pipefail
build=${1:-build}
runs=${2:-5}
bench="$build/bench/velmar_imaging_bench"
[ -x "$bench" ] || { echo "no $bench: build the target velmar_imaging_bench first" >&2; exit 2; }
command -v vips >/dev/null || { echo "vips is not installed (Debian package libvips-tools)" >&2; exit 2; }
/usr/bin/python3 -c 'import PIL' 2>/dev/null || { echo "Pillow is not installed (Debian package python3-pil)" >&2; exit 2; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
"$bench" --write-ppm="$work/photo.ppm"
vips copy "$work/photo.ppm" "$work/photo.v"
"$bench" --benchmark_filter='^(Copy|Resample/.*)(/real_time)?$' --benchmark_repetitions="$runs" \
  --benchmark_format=json --benchmark_out="$work/ours.json" >/dev/null

VIPS_CONCURRENCY=1 /usr/bin/python3 - "$work" "$runs" <<'PY'
import json, os, resource, subprocess, sys, time
from PIL import Image
work, runs = sys.argv[1], int(sys.argv[2])

ours = {}
for b in json.load(open(work + "/ours.json"))["benchmarks"]:
    if b.get("run_type") != "iteration":
        continue
    name = b.get("run_name", b["name"]).replace("/real_time", "")
    unit = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}[b["time_unit"]]
    wall, cpu = b["real_time"] * unit, b["cpu_time"] * unit
    old = ours.get(name, (wall, cpu))
    ours[name] = (min(old[0], wall), min(old[1], cpu))

picture = Image.open(work + "/photo.ppm")
picture.load()
pillow = []
for _ in range(runs):
    w0, c0 = time.perf_counter(), time.process_time()
    out = picture.resize((1500, 1125), Image.LANCZOS)
    pillow.append(((time.perf_counter() - w0) * 1e3, (time.process_time() - c0) * 1e3))
assert out.size == (1500, 1125)

def command(args):
    times = []
    for _ in range(runs):
        r0 = resource.getrusage(resource.RUSAGE_CHILDREN)
        w0 = time.perf_counter()
        subprocess.run(args, check=True)
        w = (time.perf_counter() - w0) * 1e3
        r1 = resource.getrusage(resource.RUSAGE_CHILDREN)
        c = (r1.ru_utime - r0.ru_utime + r1.ru_stime - r0.ru_stime) * 1e3
        times.append((w, c))
    return times

vips = command(["vips", "resize", work + "/photo.v", work + "/small.v", "0.375", "--kernel", "lanczos3"])
floor = command(["vips", "crop", work + "/photo.v", work + "/one.v", "0", "0", "1", "1"])
size = subprocess.run(["vipsheader", work + "/small.v"], capture_output=True, text=True).stdout.strip()

def best(t, i):
    return min(x[i] for x in t)

print(f"4000 x 3000 -> 1500 x 1125, Lanczos-3, best of {runs}   (vips result: {size})")
print(f"{'':34} {'wall ms':>9} {'cpu ms':>9}")
rows = [("ours", ours["Resample/Lanczos3 to 1500x1125"]),
        ("Pillow Image.resize LANCZOS", (best(pillow, 0), best(pillow, 1))),
        ("vips resize (1 thread), command", (best(vips, 0), best(vips, 1))),
        ("vips crop 1x1 (start-up)", (best(floor, 0), best(floor, 1))),
        ("vips net", (best(vips, 0) - best(floor, 0), best(vips, 1) - best(floor, 1)))]
for name, (w, c) in rows:
    print(f"{name:34} {w:9.1f} {c:9.1f}")
o = ours["Resample/Lanczos3 to 1500x1125"]
print(f"ours / Pillow: wall {o[0] / best(pillow, 0):.2f}, cpu {o[1] / best(pillow, 1):.2f}   (target <= 0.5)")
net = (best(vips, 0) - best(floor, 0), best(vips, 1) - best(floor, 1))
print(f"ours / vips net: wall {o[0] / net[0]:.2f}, cpu {o[1] / net[1]:.2f}   (target <= 1)")
print(f"nearest: ours {ours['Resample/Nearest to 1500x1125'][1]:.1f} ms cpu; copy of the picture {ours['Copy'][1]:.1f} ms cpu")
PY
