#!/usr/bin/env python3
"""Idle memory of a program and its web processes.

Starts the program with its own process group, waits until its window is shown and then
for the page to settle, and reads PSS and RSS from /proc/PID/smaps_rollup for the UI
process and for the web and network processes among its descendants. Alternates between
the measured programs for each repetition, then stops what it started.

    memory.py OUT.json REPS SETTLE_S NAME=TITLE=COMMAND...
"""
import json
import os
import signal
import subprocess
import sys
import time


def processes():
    table = {}
    for entry in os.listdir('/proc'):
        if not entry.isdigit():
            continue
        try:
            with open(f'/proc/{entry}/stat') as f:
                stat = f.read()
        except OSError:
            continue
        # The name is in parentheses and may itself hold spaces or parentheses.
        name = stat[stat.index('(') + 1:stat.rindex(')')]
        ppid = int(stat[stat.rindex(')') + 2:].split()[1])
        table[int(entry)] = (name, ppid)
    return table


def descendants(root):
    table = processes()
    found, frontier = [], [root]
    while frontier:
        parent = frontier.pop()
        for pid, (name, ppid) in table.items():
            if ppid == parent:
                found.append((pid, name))
                frontier.append(pid)
    return found


def rollup(pid):
    values = {}
    with open(f'/proc/{pid}/smaps_rollup') as f:
        for line in f:
            parts = line.split()
            if len(parts) >= 2 and parts[0] in ('Rss:', 'Pss:'):
                values[parts[0][:-1].lower()] = int(parts[1])
    return values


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
        sample = {'ui': rollup(proc.pid)}
        for pid, name in descendants(proc.pid):
            if name.startswith('WebKitWebProces'):
                sample['web'] = rollup(pid)
            elif name.startswith('WebKitNetworkPr'):
                sample['network'] = rollup(pid)
        return sample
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
