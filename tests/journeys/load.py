#!/usr/bin/env python3
"""Runs the journeys while every core of the machine is kept busy.

    python3 tests/journeys/load.py [--build build] [--runs 3] [--jobs 3]
                                   [--busy N] [-R REGEX]

It starts one spinning process for each core this process may run on (or
--busy N of them), each held to its own core, runs `ctest -L journey` in the
build folder --runs times in a row (stopping at the first run that fails),
and ends the spinning processes. It prints each run's result, its time and
the load averages seen during it. It is not part of `make test`: a machine
that runs it is fully busy for as long as it runs.
"""
import argparse
import ctypes
import os
import signal
import subprocess
import sys
import threading
import time

PR_SET_PDEATHSIG = 1


def spin(core):
    """The body of one busy process: as much work as its core gives it."""
    try:
        os.sched_setaffinity(0, {core})
    except OSError:
        pass
    signal.signal(signal.SIGTERM, signal.SIG_DFL)
    try:  # and ends with this script, however it ends
        ctypes.CDLL(None, use_errno=True).prctl(PR_SET_PDEATHSIG, signal.SIGTERM)
    except (OSError, AttributeError):
        pass
    n = 0
    while True:
        n = (n * 1103515245 + 12345) & 0xFFFFFFFF


def start_busy(count):
    cores = sorted(os.sched_getaffinity(0))
    busy = []
    for i in range(count):
        pid = os.fork()
        if pid == 0:
            try:
                spin(cores[i % len(cores)])
            finally:
                os._exit(0)
        busy.append(pid)
    return busy


def stop_busy(busy):
    for pid in busy:
        try:
            os.kill(pid, signal.SIGTERM)
        except ProcessLookupError:
            pass
    for pid in busy:
        try:
            os.waitpid(pid, 0)
        except ChildProcessError:
            pass


class LoadWatch:
    """Samples the one-minute load average every few seconds while a run lasts."""

    def __init__(self):
        self.samples = []
        self.done = threading.Event()
        self.thread = threading.Thread(target=self.watch, daemon=True)
        self.thread.start()

    def watch(self):
        while not self.done.wait(5):
            self.samples.append(os.getloadavg()[0])

    def stop(self):
        self.done.set()
        self.thread.join()
        return self.samples or [os.getloadavg()[0]]


def main():
    here = os.path.dirname(os.path.abspath(__file__))
    parser = argparse.ArgumentParser(description=" ".join(__doc__.split("\n\n")[2].split()))
    parser.add_argument("--build", default=os.path.join(here, "..", "..", "build"),
                        help="the build folder (default: build beside the sources)")
    parser.add_argument("--runs", type=int, default=3, help="runs in a row (default 3)")
    parser.add_argument("--jobs", type=int, default=3, help="ctest -j (default 3)")
    parser.add_argument("--busy", type=int, default=len(os.sched_getaffinity(0)),
                        help="busy processes (default: one for each core)")
    parser.add_argument("-R", dest="regex", help="only the journeys matching this")
    options = parser.parse_args()

    build = os.path.abspath(options.build)
    if not os.path.exists(os.path.join(build, "CTestTestfile.cmake")):
        sys.exit("no build in %s: run 'make build' first" % build)
    command = ["ctest", "-L", "journey", "--output-on-failure", "-j", str(options.jobs)]
    if options.regex:
        command += ["-R", options.regex]

    busy = start_busy(options.busy)
    results = []
    try:
        time.sleep(2)  # the busy processes at work before the first journey starts
        for run in range(1, options.runs + 1):
            print("== run %d of %d, %d busy processes: %s" % (
                run, options.runs, len(busy), " ".join(command)), flush=True)
            watch = LoadWatch()
            started = time.monotonic()
            code = subprocess.run(command, cwd=build).returncode
            elapsed = time.monotonic() - started
            loads = watch.stop()
            results.append((run, code, elapsed, min(loads), max(loads)))
            print("== run %d: %s in %.0f s, load average %.1f to %.1f" % (
                run, "passed" if code == 0 else "FAILED", elapsed, min(loads), max(loads)),
                flush=True)
            if code != 0:
                break
    finally:
        stop_busy(busy)

    print("\nsummary (%d cores, %d busy processes):" % (os.cpu_count(), len(busy)))
    for run, code, elapsed, low, high in results:
        print("  run %d: %-6s %5.0f s  load %.1f-%.1f" % (
            run, "passed" if code == 0 else "FAILED", elapsed, low, high))
    passed = len(results) == options.runs and all(r[1] == 0 for r in results)
    times = "once" if options.runs == 1 else "%d times in a row" % options.runs
    print("the journeys passed %s under load" % times if passed else
          "the journeys did not pass %s under load" % times)
    return 0 if passed else 1


if __name__ == "__main__":
    sys.exit(main())
