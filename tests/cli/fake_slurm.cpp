/*
 * Puts a temporary directory with four shell scripts at the front of PATH, so that programs
 * started afterwards find them instead of Slurm's commands. Scripts and methods share their state
 * only through files in that directory: the methods write the settings, sbatch reads pending and
 * kill and records calls, queue, logs and exit statuses, and the other scripts read what they
 * report from there. A job that is not held has finished before sbatch prints its number, so its
 * exit file is there when sacct is asked; a held job has none, and sacct prints nothing for it.
 */
#include "tests/cli/fake_slurm.h"

#include <sys/stat.h>
#include <cstdlib>

namespace cli_test {
namespace {

// sbatch --parsable [--array=LIST] [--output=LOG] [other options] SCRIPT. LIST is "1-3,5".
const char* const sbatchScript = R"SH(#!/bin/sh
state=$(dirname "$0")
echo "$*" >> "$state/calls"
id=$(( $(cat "$state/next" 2>/dev/null || echo 100) + 1 ))
echo "$id" > "$state/next"
array=
for word; do
  case "$word" in --array=*) array=${word#--array=} ;; esac
  script=$word
done
tasks=
for item in $(echo "$array" | tr ',' ' '); do
  n=${item%-*}
  while [ "$n" -le "${item#*-}" ]; do tasks="$tasks $n"; n=$((n + 1)); done
done
if [ -s "$state/pending" ]; then
  if [ -n "$array" ]; then
    for n in $tasks; do echo "${id}_$n PENDING $(cat "$state/pending")" >> "$state/queue"; done
  else
    echo "$id PENDING $(cat "$state/pending")" >> "$state/queue"
  fi
  echo "$id"
  exit 0
fi
status=0
if [ -n "$array" ]; then
  for n in $tasks; do
    if [ "$n" = "$(cat "$state/kill" 2>/dev/null)" ]; then
      (ulimit -f 1; SLURM_ARRAY_TASK_ID=$n exec sh "$script") > "$state/log-${id}_$n" 2>&1 || status=1
    else
      SLURM_ARRAY_TASK_ID=$n sh "$script" > "$state/log-${id}_$n" 2>&1 || status=1
    fi
  done
else
  sh "$script" > "$state/log-$id" 2>&1 || status=1
fi
echo "$status" > "$state/exit-$id"
echo "$id"
)SH";

// squeue --noheader --array --states=all --jobs=IDS --format=...: the held jobs, "ID STATE REASON".
const char* const squeueScript = R"SH(#!/bin/sh
cat "$(dirname "$0")/queue" 2>/dev/null
exit 0
)SH";

// sacct ... --jobs=ID ...: "STATE|EXIT:0".
const char* const sacctScript = R"SH(#!/bin/sh
state=$(dirname "$0")
for word; do case "$word" in --jobs=*) id=${word#--jobs=} ;; esac; done
[ -f "$state/exit-$id" ] || exit 0
if [ "$(cat "$state/exit-$id")" = 0 ]; then echo "COMPLETED|0:0"; else echo "FAILED|1:0"; fi
)SH";

// scontrol show config | scontrol --oneliner show node NAME.
const char* const scontrolScript = R"SH(#!/bin/sh
state=$(dirname "$0")
case "$*" in
  "show config")
    echo "Configuration data as of 2027-01-01T00:00:00"
    echo "MaxArraySize            = $(cat "$state/max-array-size")"
    echo "MaxJobCount             = 10000"
    ;;
  *"show node node1")
    echo "NodeName=node1 State=IDLE"
    ;;
  *)
    echo "scontrol: $* not known" >&2
    exit 1
    ;;
esac
)SH";

void writeScript(const TempDir& dir, const std::string& name, const char* text) {
    writeFile(dir / name, text);
    // A search along PATH needs a file that may be executed, which a newly written one normally is
    // not.
    chmod((dir / name).c_str(), 0755);
}

}  // namespace

FakeSlurm::FakeSlurm() {
    writeScript(dir_, "sbatch", sbatchScript);
    writeScript(dir_, "squeue", squeueScript);
    writeScript(dir_, "sacct", sacctScript);
    writeScript(dir_, "scontrol", scontrolScript);
    // The scontrol script prints this file's content, so it must exist before the first call.
    setMaxArraySize(1001);
    const char* path = std::getenv("PATH");
    // Copied at once, because the setenv below may invalidate the pointer that getenv returned.
    oldPath_ = path != nullptr ? path : "";
    // This changes the whole process's environment, which children inherit when they start; a
    // FakeSlurm must therefore exist before the run that is to use it.
    setenv("PATH", (dir_.str() + ":" + oldPath_).c_str(), 1);
}

FakeSlurm::~FakeSlurm() { setenv("PATH", oldPath_.c_str(), 1); }

// For an array sbatch queues a line for each task, such as "101_2 PENDING reason"; for a plain job
// it queues one.
void FakeSlurm::holdPending(const std::string& reason) { writeFile(dir_ / "pending", reason); }

// The script compares each array task's number with this text, and an empty text matches none.
// Jobs without an array never look at it.
void FakeSlurm::killTaskMidway(int n) { writeFile(dir_ / "kill", n == 0 ? "" : std::to_string(n)); }

void FakeSlurm::setMaxArraySize(int size) { writeFile(dir_ / "max-array-size", std::to_string(size)); }

std::string FakeSlurm::calls() const { return readFile(dir_ / "calls"); }

}  // namespace cli_test
