#!/usr/bin/env python3
"""Idle memory of a program and its web processes.

Starts the program with its own process group, waits until its window is shown and then
for the page to settle, and reads PSS (smaps_rollup) and RSS (VmRSS) for the UI
process and for the web and network processes among its descendants, through the tests'
process-tree reader (mirvo_processes, whose path is in MIRVO_PROCESSES). Alternates between
the measured programs for each repetition, then stops what it started.

    memory.py OUT.json REPS SETTLE_S NAME=TITLE=COMMAND...
"""
import json
import os
import signal
import subprocess
import sys
import time

PROCESSES = os.environ['MIRVO_PROCESSES']


def sample_of(pid):
    # The one process-tree reader of the tests and benchmarks, built beside this bench.
    out = subprocess.run([PROCESSES, 'memory', str(pid)], capture_output=True, text=True,
                         check=True).stdout
    return json.loads(out)


def window_shown(title, timeout):
    deadline = time.time() + timeout
    while time.time() < deadline:
        r = subprocess.run(['xdotool', 'search', '--onlyvisible', '--name', f'^{title}$'],
                           capture_output=True, text=True)
        if r.returncode == 0 and r.stdout.strip():
            return True
        time.sleep(0.1)
    return False


def measure(title, command, settle):
    proc = subprocess.Popen(command, start_new_session=True, stdout=subprocess.DEVNULL,
                            stderr=subprocess.DEVNULL)
    try:
        if not window_shown(title, 60):
            raise RuntimeError(f'no window titled {title!r} from {command[0]}')
        time.sleep(settle)
        return sample_of(proc.pid)
    finally:
        os.killpg(proc.pid, signal.SIGTERM)
        try:
            proc.wait(10)
        except subprocess.TimeoutExpired:
            os.killpg(proc.pid, signal.SIGKILL)
            proc.wait()


def main():
    out, reps, settle = sys.argv[1], int(sys.argv[2]), float(sys.argv[3])
    programs = [arg.split('=', 2) for arg in sys.argv[4:]]
    results = {name: [] for name, _, _ in programs}
    for _ in range(reps):
        for name, title, command in programs:
            results[name].append(measure(title, command.split(), settle))
    with open(out, 'w') as f:
        json.dump({'memory': results}, f)


if __name__ == '__main__':
    main()
