#!/usr/bin/env python3
"""Sends SIGTERM to the real program at random moments while it works on large trees, and reports how it ended.

Each run starts the program on its own X display (Xvfb with openbox; at most --parallel of them at once),
with fresh settings folders and a session bus per display, so runs never meet each other or a desktop
instance. A run either opens a generated document of 90,000 rows (flat under pid 1, one long chain, or bushes of
chains 99 long under pid 1; "chain-deep" is focused two thirds down, so the window opens with 60,000 rows expanded),
or expands the whole subtree of the root of such a document with Alt+Right once its window is up, or starts
without a document. The signal comes at a random moment: 0 to --spread seconds after the start, or after the
key for the expanding runs. Each run records its exit status, the time from the signal to the end of the
process (the moment its last thread is gone, seen through a pidfd), the load average then, and any sanitizer
report on its standard error. An end that takes longer than --limit is watched while it lingers: each of its
threads' state, wait channel and kernel stack (readable as root), four times a second.

With --stderr-room N the program's standard error is a pipe the script never reads, full but for N bytes: a
harness that reads it late. A forced end's note then cannot be told apart, so those runs count no forced ends.

Where it may (root), the script waits at real-time priority, so that on a loaded machine its own wake-ups do
not add to what it measures; the programs and every other process it starts run at the usual priority.

    scripts/sigterm-soak.py --binary build/asan/Sources/app-entry/quillmoor-explorer --runs 300

With ASAN_OPTIONS unset the script runs the program with abort_on_error=1, so a sanitizer report ends the
run with SIGABRT. The exit code is 0 when every run ended within --limit seconds, without a report, with status 0
or killed by SIGTERM itself (a signal that came before the program had installed its handlers).
"""

import argparse
import collections
import fcntl
import json
import os
import random
import select
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

ROWS = 90_000
SHAPES = ("flat", "chain", "bush", "chain-deep")
SCENARIOS = ("start",) + tuple(f"open-{s}" for s in SHAPES) + ("expand-flat", "expand-chain", "expand-bush")
# What the program writes when its orderly end ran out of time and it ended without finishing it.
FORCED_END_NOTE = "the orderly end took too long"
REPORT_MARKERS = ("ERROR: AddressSanitizer", "ERROR: LeakSanitizer", "runtime error:", "ThreadSanitizer",
                  "QFATAL", "terminate called", "Assertion")


def document_text(shape, rows, focus_root):
    """The benchmark's document layout: only the keys a reader requires, so 90,000 rows stay in its limits."""
    start = 1_700_000_000_000
    parts = ['{\n  "appVersion": "1.0",\n  "capture": {\n    "name": "Soak ', shape,
             f'",\n    "processCount": {rows},\n    "processes": [\n']
    for i in range(rows):
        pid = i + 1
        if shape == "flat":
            parent = 0 if i == 0 else 1
        elif shape in ("chain", "chain-deep"):
            parent = i
        else:  # bushes: chains 99 long under the root
            parent = 0 if i == 0 else (1 if (i - 1) % 99 == 0 else pid - 1)
        parts.append('      {"cpuPercent": 0.5, "flags": 0, "identity": {"pid": %d, "startTimeUnixMs": %d}, '
                     '"name": "worker-%d", "ppid": %d, "rssBytes": 1048576, "status": 1, "uid": 1000}%s\n'
                     % (pid, start + i, i, parent, "," if i + 1 < rows else ""))
    parts.append("    ],\n")
    focus = 0 if focus_root else (rows * 2 // 3 if shape == "chain-deep" else None)
    if focus is not None:
        parts.append('    "focusIdentity": {"pid": %d, "startTimeUnixMs": %d},\n' % (focus + 1, start + focus))
    parts.append('    "rootIdentities": [],\n    "rowStates": []\n  },\n  "capturedAt": "2023-11-14T22:13:20Z",\n'
                 '  "hostSummary": {"architecture": "x86_64", "osVersion": "6.1.0"},\n'
                 '  "privacy": {"includesEnvironment": false, "includesExecutablePaths": true, '
                 '"includesUserNames": true},\n  "schemaVersion": 1\n}\n')
    return "".join(parts)


def write_documents(folder, rows):
    paths = {}
    for shape in SHAPES:
        paths[("open", shape)] = os.path.join(folder, f"{shape}.qlmsnapshot")
        with open(paths[("open", shape)], "w") as out:
            out.write(document_text(shape, rows, focus_root=False))
    for shape in ("flat", "chain", "bush"):
        paths[("expand", shape)] = os.path.join(folder, f"{shape}-root.qlmsnapshot")
        with open(paths[("expand", shape)], "w") as out:
            out.write(document_text(shape, rows, focus_root=True))
    return paths


class Display:
    """An Xvfb server with openbox on a display number of its own, and a session bus of its own: as on a
    desktop, the program finds its session bus and never has libdbus autolaunch one through X11."""

    def __init__(self, number):
        self.name = f":{number}"
        self.server = subprocess.Popen(["Xvfb", self.name, "-screen", "0", "1600x1000x24", "-nolisten", "tcp"],
                                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        socket = f"/tmp/.X11-unix/X{number}"
        deadline = time.monotonic() + 20
        while not os.path.exists(socket):
            if self.server.poll() is not None or time.monotonic() > deadline:
                raise RuntimeError(f"Xvfb did not start on {self.name}")
            time.sleep(0.05)
        environment = dict(os.environ, DISPLAY=self.name)
        self.manager = subprocess.Popen(["openbox", "--sm-disable"], env=environment,
                                        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        self.bus = subprocess.Popen(["dbus-daemon", "--session", "--nofork", "--print-address=1",
                                     "--address=unix:tmpdir=/tmp"],
                                    stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.bus_address = self.bus.stdout.readline().strip()
        if not self.bus_address:
            raise RuntimeError(f"no session bus for {self.name}")
        time.sleep(0.5)

    def close(self):
        for process in (self.bus, self.manager, self.server):
            process.terminate()
            try:
                process.wait(10)
            except subprocess.TimeoutExpired:
                process.kill()
                process.wait()


def free_display_numbers(count, first):
    numbers = []
    number = first
    while len(numbers) < count:
        if not os.path.exists(f"/tmp/.X11-unix/X{number}") and not os.path.exists(f"/tmp/.X{number}-lock"):
            numbers.append(number)
        number += 1
    return numbers


def xdotool(display, *arguments, timeout=30):
    return subprocess.run(["xdotool", *arguments], env=dict(os.environ, DISPLAY=display.name), timeout=timeout,
                          stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)


def wait_for_window(display, title, deadline):
    while time.monotonic() < deadline:
        found = xdotool(display, "search", "--onlyvisible", "--name", title).stdout.split()
        if found:
            return found[-1]
        time.sleep(0.1)
    return None


def load_average():
    with open("/proc/loadavg") as source:
        return float(source.read().split()[0])


def read_text(path):
    try:
        with open(path, errors="replace") as source:
            return source.read()
    except OSError as error:
        return f"<{error.strerror}>"


def lingering_threads(pid):
    """What each thread of a process that has not ended yet is doing: its state, wait channel, kernel stack."""
    try:
        tids = sorted(os.listdir(f"/proc/{pid}/task"), key=int)
    except OSError:
        return []
    threads = []
    for tid in tids:
        folder = f"/proc/{pid}/task/{tid}"
        stat = read_text(folder + "/stat")
        close = stat.rfind(")")
        threads.append({"tid": int(tid), "name": stat[stat.find("(") + 1:close], "state": stat[close + 2:close + 3],
                        "wchan": read_text(folder + "/wchan"),
                        "stack": [line.split()[-1] for line in read_text(folder + "/stack").splitlines()[:8]]})
    return threads


def wait_for_end(process, hang, limit, signalled):
    """Seconds from `signalled` to the end of the process, seen through a pidfd (the moment its last thread is
    gone, not when a poll of its status comes round), and samples of its threads while it lingers past `limit`;
    None when it did not end within `hang`."""
    pidfd = os.pidfd_open(process.pid)
    try:
        waiting = select.poll()
        waiting.register(pidfd, select.POLLIN)
        samples = []
        while True:
            now = time.monotonic() - signalled
            if now >= hang:
                return None, samples
            step = limit - now if now < limit else 0.25
            if waiting.poll(max(1, int(min(step, hang - now) * 1000))):
                return time.monotonic() - signalled, samples
            if time.monotonic() - signalled >= limit:
                samples.append({"after": round(time.monotonic() - signalled, 3), "threads": lingering_threads(process.pid)})
    finally:
        os.close(pidfd)


def unread_pipe(room):
    """A pipe the script never reads, full but for `room` bytes; its (reading, writing) ends."""
    reading, writing = os.pipe()
    os.write(writing, b"x" * max(0, fcntl.fcntl(writing, fcntl.F_GETPIPE_SZ) - room))
    return reading, writing


def one_run(binary, display, scenario, documents, spread, limit, hang, log_folder, index, stderr_room):
    home = tempfile.mkdtemp(prefix="qlm-soak-")
    environment = dict(os.environ, DISPLAY=display.name, QT_QPA_PLATFORM="xcb")
    environment["DBUS_SESSION_BUS_ADDRESS"] = display.bus_address
    environment.pop("QLM_UI_TEST", None)
    environment.pop("QLM_SCREENSHOT_MODE", None)
    environment.setdefault("ASAN_OPTIONS", "abort_on_error=1")
    for folder in ("XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME", "XDG_RUNTIME_DIR"):
        path = os.path.join(home, folder)
        os.makedirs(path, mode=0o700)
        environment[folder] = path
    kind, _, shape = scenario.partition("-")
    arguments = [binary] + ([documents[(kind, shape)]] if kind in ("open", "expand") else [])
    stderr_path = os.path.join(log_folder, f"run-{index:04d}-{scenario}.stderr")
    result = {"index": index, "scenario": scenario}
    with open(stderr_path, "w") as stderr:
        started = time.monotonic()
        reading = None
        if stderr_room is None:
            process = subprocess.Popen(arguments, env=environment, stdout=subprocess.DEVNULL, stderr=stderr)
        else:
            reading, writing = unread_pipe(stderr_room)
            process = subprocess.Popen(arguments, env=environment, stdout=subprocess.DEVNULL, stderr=writing)
            os.close(writing)
        delay = random.uniform(0, spread)
        if kind == "expand":
            window = wait_for_window(display, f"Soak {shape}", started + hang)
            if window is None:
                result["note"] = "no window"
            else:
                xdotool(display, "windowactivate", "--sync", window)
                xdotool(display, "key", "--clearmodifiers", "alt+Right")
                result["keyAfter"] = round(time.monotonic() - started, 3)
            time.sleep(delay)
        else:
            time.sleep(max(0.0, started + delay - time.monotonic()))
        result["signalAfter"] = round(time.monotonic() - started, 3)
        result["load"] = load_average()
        signalled = time.monotonic()
        ended_before = process.poll() is not None
        if not ended_before:
            process.send_signal(signal.SIGTERM)
        to_exit, lingering = wait_for_end(process, hang, limit, signalled)
        if to_exit is None:
            process.kill()
            result["hung"] = True
            to_exit = time.monotonic() - signalled
        status = process.wait()
        if reading is not None:
            os.close(reading)
        result["toExit"] = round(to_exit, 3)
        result["status"] = status
        if lingering:
            result["lingering"] = lingering
        if ended_before:
            result["endedBeforeSignal"] = True
    with open(stderr_path, errors="replace") as stderr:
        text = stderr.read()
    reports = [marker for marker in REPORT_MARKERS if marker in text]
    if FORCED_END_NOTE in text:
        result["forced"] = True
    if reports:
        result["reports"] = reports
        result["stderr"] = stderr_path
    else:
        os.unlink(stderr_path)
    # Killed by the signal itself: it came before the program had put its handlers in place.
    result["ok"] = status in (0, -signal.SIGTERM) and not reports and result["toExit"] <= limit and "hung" not in result
    shutil.rmtree(home, ignore_errors=True)
    return result


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--binary", required=True)
    parser.add_argument("--runs", type=int, default=60)
    parser.add_argument("--parallel", type=int, default=3)
    parser.add_argument("--spread", type=float, default=3.0, help="latest signal, seconds after start or key")
    parser.add_argument("--limit", type=float, default=2.0, help="longest acceptable time from signal to exit")
    parser.add_argument("--hang", type=float, default=60.0, help="a run that takes longer is killed")
    parser.add_argument("--rows", type=int, default=ROWS)
    parser.add_argument("--scenarios", default=",".join(SCENARIOS))
    parser.add_argument("--seed", type=int, default=None)
    parser.add_argument("--logs", default=None, help="folder for the runs' JSON lines and kept stderr files")
    parser.add_argument("--stderr-room", type=int, default=None,
                        help="standard error is an unread pipe with this many bytes of room, not a file")
    parser.add_argument("--first-display", type=int, default=140, help="displays are the free ones from this number")
    options = parser.parse_args()

    random.seed(options.seed)
    scenarios = options.scenarios.split(",")
    for scenario in scenarios:
        if scenario not in SCENARIOS:
            parser.error(f"unknown scenario {scenario}; known: {', '.join(SCENARIOS)}")
    work = tempfile.mkdtemp(prefix="qlm-soak-documents-")
    logs = options.logs or tempfile.mkdtemp(prefix="qlm-soak-logs-")
    os.makedirs(logs, exist_ok=True)
    documents = write_documents(work, options.rows)
    try:
        os.sched_setscheduler(0, os.SCHED_FIFO | os.SCHED_RESET_ON_FORK, os.sched_param(10))
        realtime = True
    except (AttributeError, PermissionError):
        realtime = False
    displays = [Display(n) for n in free_display_numbers(options.parallel, options.first_display)]
    plan = collections.deque((i, scenarios[i % len(scenarios)]) for i in range(options.runs))
    results = []
    lock = threading.Lock()
    lines = open(os.path.join(logs, "runs.jsonl"), "w")

    def worker(display):
        while True:
            with lock:
                if not plan:
                    return
                index, scenario = plan.popleft()
            result = one_run(options.binary, display, scenario, documents, options.spread, options.limit,
                             options.hang, logs, index, options.stderr_room)
            with lock:
                results.append(result)
                lines.write(json.dumps(result) + "\n")
                lines.flush()
                if not result["ok"]:
                    print("NOT OK", json.dumps(result), flush=True)

    threads = [threading.Thread(target=worker, args=(d,)) for d in displays]
    try:
        for thread in threads:
            thread.start()
        for thread in threads:
            thread.join()
    finally:
        for display in displays:
            display.close()
        lines.close()
        shutil.rmtree(work, ignore_errors=True)

    statuses = collections.Counter(r["status"] for r in results)
    loads = [r["load"] for r in results]
    slowest = max(results, key=lambda r: r["toExit"])
    forced = sum(bool(r.get("forced")) for r in results)
    print(f"runs {len(results)}; exit statuses {dict(statuses)}; ended by the deadline {forced}; "
          f"not ok {sum(not r['ok'] for r in results)}")
    print(f"the script waited at {'real-time' if realtime else 'the usual'} priority")
    print(f"largest signal-to-exit {slowest['toExit']:.3f} s ({slowest['scenario']}, "
          f"signal {slowest['signalAfter']:.2f} s after start); load {min(loads):.1f} to {max(loads):.1f}")
    for scenario in scenarios:
        times = sorted(r["toExit"] for r in results if r["scenario"] == scenario)
        if times:
            print(f"  {scenario:16} runs {len(times):4}  median {times[len(times) // 2]:.3f} s  max {times[-1]:.3f} s")
    print(f"logs: {logs}")
    return 0 if all(r["ok"] for r in results) else 1


if __name__ == "__main__":
    sys.exit(main())
