"""One run of ORVANTIL in a folder, answered from the folder's `answers`,
timed by the kernel's own account of the process (wait4): the times to the
microsecond, where /usr/bin/time's hundredths would be steps of 2 % on the
shorter runs. Appends "LABEL wall-s cpu-s peak-KiB" to OUT.

    python3 bench/timedrun.py LABEL EXE FOLDER OUT
"""
import os
import subprocess
import sys
import time

label, exe, folder, out = sys.argv[1:]
with open(os.path.join(folder, "answers")) as answers:
    start = time.monotonic()
    child = subprocess.Popen([exe], cwd=folder, stdin=answers, stdout=subprocess.DEVNULL)
    _, status, usage = os.wait4(child.pid, 0)
    wall = time.monotonic() - start
if status != 0:
    sys.exit(f"{label}: the run failed in {folder}")
with open(out, "a") as f:
    f.write(f"{label} {wall:.4f} {usage.ru_utime + usage.ru_stime:.4f} {usage.ru_maxrss}\n")
