#!/usr/bin/env python3
"""Latency of `flimmers tune` at 1920x1080 (or SIZE), from an H.264 (x264's defaults: a key
frame every 250 frames, B-frames) and an FFV1 file: the time from sending GET /frame.png to the
last byte of the PNG received, for
- a settings change on the current frame (the threshold moved, alternately up and down: the
  filter runs again over the cached frames);
- a step of one frame forward (one more frame decoded, the filter run over the range);
- a seek to a frame far from the last one (decoding from the key frame before it);
each measured once with the repair timeline idle and once while it runs on the other cores (a
settings change restarts it). Prints the median and the worst of each.
A seek's cost grows with the file where finding the key frame reads the packets before it: a
long clip at a smaller size (e.g. 3000 frames of 640x360) shows it.
Usage: bench/tune_latency.py FLIMMERS [FRAMES] [ROUNDS] [SIZE]"""
import json
import pathlib
import statistics
import subprocess
import sys
import tempfile
import time

sys.path.insert(0, str(pathlib.Path(__file__).resolve().parent.parent / "tests" / "tune"))
from tune_process import TunePage  # noqa: E402

FLIMMERS = sys.argv[1]
FRAMES = int(sys.argv[2]) if len(sys.argv) > 2 else 300
ROUNDS = int(sys.argv[3]) if len(sys.argv) > 3 else 20
SIZE = sys.argv[4] if len(sys.argv) > 4 else "1920x1080"
CODECS = {
    "h264.mp4": ["-c:v", "libx264", "-preset", "veryfast", "-crf", "18"],
    "ffv1.mkv": ["-c:v", "ffv1", "-level", "3", "-slicecrc", "1"],
}
DEFAULT = [12, 64, 192, 12, 48, 7, 1]


def make_clip(directory, name):
    path = pathlib.Path(directory) / name
    subprocess.run(["ffmpeg", "-nostdin", "-loglevel", "error", "-f", "lavfi", "-i",
                    f"testsrc2=size={SIZE}:rate=25", "-frames:v", str(FRAMES), "-vf",
                    "noise=alls=12:allf=t", "-pix_fmt", "yuv420p", *CODECS[name], "-y", str(path)], check=True)
    return str(path)


def config(threshold):
    return ",".join(str(v) for v in [threshold] + DEFAULT[1:])


def timed(page, n, threshold):
    start = time.perf_counter()
    status, _, body = page.get("/frame.png", n=n, view="output", config=config(threshold))
    elapsed = time.perf_counter() - start
    if status != 200 or not body.startswith(b"\x89PNG"):
        raise RuntimeError(f"frame {n}: {status}")
    return elapsed * 1000


def wait_idle(page):
    while json.loads(page.get("/timeline")[2])["known"] < FRAMES:
        time.sleep(0.1)


def busy(page, threshold):
    """Restarts the timeline with other settings, so that it runs while the next request is timed."""
    page.post("/settings", config=config(threshold))


def measure(page):
    results = {}
    middle = FRAMES // 2
    for load in ("idle", "timeline running"):
        change, step, seek = [], [], []
        timed(page, middle, 12)
        for r in range(ROUNDS):
            if load == "idle":
                wait_idle(page)
            else:
                busy(page, 10 + r % 2)
            change.append(timed(page, middle, 11 + r % 2 * 2))
        n = middle
        timed(page, n, 12)  # the settings of the steps: the steps below change nothing else
        for r in range(ROUNDS):
            if load == "idle":
                wait_idle(page)
            else:
                busy(page, 10 + r % 2)
            n += 1
            step.append(timed(page, n, 12))
        for r in range(min(ROUNDS, 6)):
            if load == "idle":
                wait_idle(page)
            else:
                busy(page, 10 + r % 2)
            far = (middle + (r + 1) * FRAMES // 7) % FRAMES
            seek.append(timed(page, far, 12))
        results[load] = {"settings change": change, "step +1": step, "seek": seek}
    return results


def main():
    with tempfile.TemporaryDirectory() as directory:
        for name in CODECS:
            clip = make_clip(directory, name)
            page = TunePage(FLIMMERS, clip)
            try:
                results = measure(page)
            finally:
                page.stop()
            for load, cases in results.items():
                for case, times in cases.items():
                    print(f"{name:9} {load:17} {case:16} median {statistics.median(times):6.1f} ms"
                          f"  worst {max(times):6.1f} ms  ({len(times)} requests)")


if __name__ == "__main__":
    main()
