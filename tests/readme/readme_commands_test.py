#!/usr/bin/env python3
"""Runs the command lines of README.md against the built flimmers, so that the README cannot drift
from what the command does. Each fenced block is taken by its info string:
- `sh`: run by bash with `set -e` in a fresh temporary folder holding the clips its lines name
  (made there with FFmpeg, small), with the built flimmers first on the PATH; `ffplay`, which
  needs a window, is stood in for by a reader of its standard input;
- `sh slurm`: run the same way, with `sbatch` stood in for by a runner of the job at once: an
  array job's tasks one after another with SLURM_ARRAY_TASK_ID set, `--wrap` commands, and each
  job's `--output` opened as Slurm opens it (a missing folder fails the job);
- `sh syntax`: parsed by `bash -n` alone (builds, installs, the Slurm of `flimmers submit`, ssh);
- `avs`: the AviSynth+ script, which the avisynth_host test runs (pictures.readme_script).
Every block must be one of these. Usage: readme_commands_test.py README BIN_DIR"""
import os
import re
import stat
import subprocess
import sys
import tempfile

readme, bin_dir = sys.argv[1], os.path.abspath(sys.argv[2])
faults = []

# The clips the runnable blocks name: FFmpeg's test source, as small as their lines allow.
clips = {
    "in.mp4": ["-f", "lavfi", "-i", "testsrc=size=64x48:rate=25", "-frames:v", "10", "-pix_fmt", "yuv420p"],
    "in.mov": ["-f", "lavfi", "-i", "testsrc=size=64x48:rate=25", "-frames:v", "10", "-pix_fmt", "yuv420p"],
    "in.avi": ["-f", "lavfi", "-i", "testsrc=size=64x48:rate=25", "-frames:v", "10", "-c:v", "ffv1"],
    # 720x576 for the raw pipe, 121 frames for --compare 120.
    "in.mkv": ["-f", "lavfi", "-i", "testsrc=size=720x576:rate=25", "-frames:v", "121", "-c:v", "ffv1"],
    # 2000 frames for --frames 1000:1999, with sound for the join.
    "film.mkv": ["-f", "lavfi", "-i", "testsrc=size=32x24:rate=25", "-f", "lavfi", "-i",
                 "sine=frequency=440:sample_rate=8000", "-frames:v", "2000", "-shortest", "-c:v", "ffv1"],
    "in.raw": ["-f", "lavfi", "-i", "testsrc=size=1920x1080:rate=25", "-frames:v", "4", "-pix_fmt", "bgra",
               "-f", "rawvideo"],
}

ffplay_stand_in = """#!/bin/sh
# ffplay without a window: reads the frames it is given to the end.
exec cat >/dev/null
"""

sbatch_stand_in = r"""#!/usr/bin/env python3
# sbatch that runs the job at once and prints its id: each array task in turn, or a --wrap command;
# the --output file is opened as Slurm opens it, so a missing folder fails the job.
import os, re, subprocess, sys
args, script, array, output, wrap, parsable = sys.argv[1:], None, None, "slurm-%j.out", None, False
for a in args:
    if a == "--parsable": parsable = True
    elif a.startswith("--array="): array = a.split("=", 1)[1]
    elif a.startswith("--output="): output = a.split("=", 1)[1]
    elif a.startswith("--dependency="): pass
    elif a.startswith("--wrap"): wrap = True
    elif wrap is True: wrap = a
    elif not a.startswith("-"): script = a
if script is not None:
    for line in open(script):
        m = re.match(r"#SBATCH\s+--(array|output)=(\S+)", line)
        if m and m.group(1) == "array": array = array or m.group(2)
        if m and m.group(1) == "output": output = m.group(2)
# The job ids count up in a file of the folder the jobs are submitted from.
count = int(open(".sbatch-jobs").read()) + 1 if os.path.exists(".sbatch-jobs") else 1
open(".sbatch-jobs", "w").write(str(count))
tasks = [None]
if array:
    first, last = array.split("-")
    tasks = list(range(int(first), int(last) + 1))
status = 0
for task in tasks:
    env = dict(os.environ, SLURM_JOB_ID=str(count))
    name = output.replace("%j", str(count))
    if task is not None:
        env["SLURM_ARRAY_TASK_ID"] = str(task)
        name = name.replace("%a", str(task))
    try:
        log = open(name, "w")
    except OSError as error:
        print(f"sbatch: the job's output {name} cannot be opened: {error}", file=sys.stderr)
        sys.exit(1)
    command = ["sh", "-c", wrap] if isinstance(wrap, str) else ["sh", script]
    status = subprocess.run(command, env=env, stdout=log, stderr=subprocess.STDOUT).returncode or status
if status:
    print(f"sbatch: job {count} failed ({status})", file=sys.stderr)
    sys.exit(1)
print(count if parsable else f"Submitted batch job {count}")
"""


def blocks(text):
    """(info string, first line number, body) of each fenced block."""
    found = []
    lines = text.split("\n")
    i = 0
    while i < len(lines):
        fence = re.match(r"^```(.*)$", lines[i])
        if fence:
            start = i + 1
            i += 1
            while not lines[i].startswith("```"):
                i += 1
            found.append((fence.group(1).strip(), start + 1, "\n".join(lines[start:i]) + "\n"))
        i += 1
    return found


def make_clips(folder, body):
    for name, arguments in clips.items():
        if re.search(r"(^|[\s/])" + re.escape(name) + r"(\s|$)", body):
            subprocess.run(["ffmpeg", "-v", "error", "-y", *arguments, os.path.join(folder, name)], check=True)


def stand_in(folder, name, text):
    path = os.path.join(folder, name)
    with open(path, "w") as file:
        file.write(text)
    os.chmod(path, os.stat(path).st_mode | stat.S_IXUSR)


def run_block(kind, line, body):
    with tempfile.TemporaryDirectory() as work:
        tools = os.path.join(work, ".tools")
        os.mkdir(tools)
        stand_in(tools, "ffplay", ffplay_stand_in)
        if kind == "sh slurm":
            stand_in(tools, "sbatch", sbatch_stand_in)
        make_clips(work, body)
        environment = dict(os.environ, PATH=os.pathsep.join([tools, bin_dir, os.environ["PATH"]]))
        run = subprocess.run(["bash", "-e", "-c", body], cwd=work, env=environment, capture_output=True,
                             text=True, timeout=600)
        if run.returncode != 0:
            faults.append(f"README.md:{line}: the block exits {run.returncode}:\n{body}{run.stderr}")
            return
        if kind == "sh slurm" and not os.path.isfile(os.path.join(work, "clean.mkv")):
            faults.append(f"README.md:{line}: the jobs wrote no clean.mkv")


def main():
    with open(readme) as file:
        text = file.read()
    counts = {}
    for kind, line, body in blocks(text):
        counts[kind] = counts.get(kind, 0) + 1
        if kind in ("sh", "sh slurm"):
            run_block(kind, line, body)
        elif kind == "sh syntax":
            parsed = subprocess.run(["bash", "-n", "-c", body], capture_output=True, text=True)
            if parsed.returncode != 0:
                faults.append(f"README.md:{line}: bash cannot parse the block:\n{parsed.stderr}")
        elif kind != "avs":
            faults.append(f"README.md:{line}: a block marked {kind!r}, which this test does not take")
    if counts.get("sh", 0) < 2 or counts.get("sh slurm", 0) < 1:
        faults.append(f"README.md holds fewer runnable blocks than it did: {counts}")
    for fault in faults:
        print("FAIL: " + fault)
    if faults:
        sys.exit(1)
    print(f"README.md's blocks hold: {counts}")


main()
