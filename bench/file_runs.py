"""File-to-file timing shared by bench/video and bench/compare: makes FFV1 test clips with FFmpeg
(a still test picture with mild grain and one-frame white specks, about 1 per 1000 pixels, so that
the filter repairs and denoises) and times `flimmers IN.mkv OUT.mkv` against FFmpeg's own FFV1
transcode of the same clip with the same encoder options, the commands alternating round by round.
Each command's wall time, CPU time (user and system, all threads) and peak resident memory come
from the kernel's accounting of the finished process."""
import os
import pathlib
import subprocess
import time

FFV1 = ["-c:v", "ffv1", "-level", "3", "-slicecrc", "1", "-g", "1"]


def make_clip(directory, size, pixel_format, frames):
    clip = pathlib.Path(directory) / f"in-{size}-{pixel_format}.mkv"
    top = 940 if "10" in pixel_format else 235  # a white speck at the format's own depth
    subprocess.run(["ffmpeg", "-nostdin", "-loglevel", "error", "-f", "lavfi",
                    "-i", f"testsrc2=size={size}:rate=25:duration=0.04,loop=-1:1,format={pixel_format},"
                    f"noise=alls=3:allf=t,geq=lum='if(lt(random(1),0.001),{top},lum(X,Y))':cb='cb(X,Y)':cr='cr(X,Y)'",
                    "-frames:v", str(frames), *FFV1, "-y", str(clip)], check=True)
    return clip


def measure(command):
    """Wall seconds, CPU seconds and peak resident MiB of one run of `command`."""
    start = time.perf_counter()
    process = subprocess.Popen(command, stdout=subprocess.DEVNULL)
    _, status, usage = os.wait4(process.pid, 0)
    wall = time.perf_counter() - start
    if os.waitstatus_to_exitcode(status) != 0:
        raise SystemExit(f"{command[0]} failed")
    return wall, usage.ru_utime + usage.ru_stime, usage.ru_maxrss / 1024


def compare(flimmers_commands, clip, out, rounds):
    """Runs each of `flimmers_commands` (name -> binary) and the FFmpeg transcode on `clip`,
    alternating, `rounds` times. Returns name -> list of (wall, cpu, rss), FFmpeg under "ffmpeg"."""
    commands = {name: [binary, "-q", str(clip), str(out)] for name, binary in flimmers_commands.items()}
    commands["ffmpeg"] = ["ffmpeg", "-nostdin", "-loglevel", "error", "-i", str(clip), *FFV1, "-y", str(out)]
    runs = {name: [] for name in commands}
    for _ in range(rounds):
        for name, command in commands.items():
            runs[name].append(measure(command))
    return runs


def print_comparison(title, runs, frame_bytes):
    """One line per command: best wall time, its ratio to FFmpeg's best, the median of the
    round-by-round ratios, CPU time, peak memory and that memory beyond FFmpeg's in BGRA frames."""
    reference = runs["ffmpeg"]
    best_reference = min(wall for wall, _, _ in reference)
    rss_reference = min(rss for _, _, rss in reference)
    print(title)
    print(f"{'command':<12} {'wall s':>7} {'x ffmpeg':>9} {'median x':>9} {'CPU s':>7} {'peak MiB':>9} {'+frames':>8}")
    for name, measured in runs.items():
        best = min(measured)
        ratios = sorted(wall / ref[0] for (wall, _, _), ref in zip(measured, reference))
        rss = min(rss for _, _, rss in measured)
        extra = (rss - rss_reference) * 1024 * 1024 / frame_bytes
        print(f"{name:<12} {best[0]:7.3f} {best[0] / best_reference:9.2f} {ratios[len(ratios) // 2]:9.2f} "
              f"{best[1]:7.2f} {rss:9.0f} {extra:8.1f}")
