#!/usr/bin/env python3
"""Launch benchmark: from starting the client (or the viewer, folvane-viewer) to its first page, against
the store emulator, for one or more builds, runs alternating so that background load hits each alike.

--kind client (the default) starts `folvane -uri <reading page>` and times it until page 1's picture
has arrived in the viewer (the log line "page 1 answered"); --kind viewer starts `folvane-viewer
<document>` and times it until it prints "page 1 shown". Each run starts a new process. Give another
build's program with --compare (for example one that renders in process) to see what the rendering
workers add to the launch; the target is at most 20 ms.
"""
import argparse
import os
import shutil
import statistics
import subprocess
import sys
import tempfile
import time


def start_store(store, root, data):
    process = subprocess.Popen([store, "--root", root, "--data", data, "--https-port", "0", "--http-port", "0"],
                               stdout=subprocess.PIPE, text=True)
    line = process.stdout.readline()
    words = dict(part.split("=") for part in line.split()[2:])
    return process, int(words["https"])


def launch_ms(command, until, env):
    started = time.perf_counter()
    process = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.STDOUT, text=True, env=env)
    elapsed = None
    for line in process.stdout:
        if until in line:
            elapsed = (time.perf_counter() - started) * 1000
            break
    process.terminate()
    process.wait()
    return elapsed


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--kind", choices=["client", "viewer"], default="client")
    parser.add_argument("--program", required=True, help="folvane or folvane-viewer")
    parser.add_argument("--compare", action="append", default=[], help="the same program of another build")
    parser.add_argument("--store", required=True, help="folvane-store")
    parser.add_argument("--root", required=True, help="documents folder for the store")
    parser.add_argument("--document", default="long")
    parser.add_argument("--runs", type=int, default=15)
    args = parser.parse_args()

    work = tempfile.mkdtemp(prefix="folvane-launch-")
    store, port = start_store(args.store, args.root, os.path.join(work, "store"))
    try:
        runtime = os.path.join(work, "runtime")
        os.mkdir(runtime, 0o700)
        env = dict(os.environ)
        env.update({"QT_QPA_PLATFORM": "offscreen", "HOME": work, "XDG_CONFIG_HOME": os.path.join(work, "config"),
                    "XDG_CACHE_HOME": os.path.join(work, "cache"), "XDG_DATA_HOME": os.path.join(work, "data"),
                    "XDG_RUNTIME_DIR": runtime, "FOLVANE_CA_FILE": os.path.join(work, "store", "ca.pem"),
                    "FOLVANE_STORE_URL": "https://localhost:%d/" % port,
                    "QT_LOGGING_RULES": "folvane.viewer.pages.debug=true"})
        if args.kind == "client":
            arguments = ["-uri", "https://localhost:%d/read/%s" % (port, args.document)]
            until = "page 1 answered"
        else:
            arguments = ["https://localhost:%d/documents/%s" % (port, args.document)]
            until = "page 1 shown"
        viewers = [args.program] + args.compare
        times = {viewer: [] for viewer in viewers}
        for viewer in viewers:  # once each, not timed: disk caches
            launch_ms([viewer] + arguments, until, env)
        with open("/proc/loadavg") as f:
            load_before = f.read().split()[0]
        for _ in range(args.runs):
            for viewer in viewers:
                elapsed = launch_ms([viewer] + arguments, until, env)
                if elapsed is not None:
                    times[viewer].append(elapsed)
        with open("/proc/loadavg") as f:
            load_after = f.read().split()[0]
    finally:
        store.terminate()
        store.wait()
        shutil.rmtree(work, ignore_errors=True)

    print("Launch of the %s to page 1, %d runs each, load average %s before and %s after, %d CPUs" %
          (args.kind, args.runs, load_before, load_after, os.cpu_count()))
    print()
    print("| program | median ms | min ms | max ms | runs |")
    print("|---|---:|---:|---:|---:|")
    medians = {}
    for viewer in viewers:
        values = times[viewer]
        if not values:
            print("| %s | - | - | - | 0 |" % viewer)
            continue
        medians[viewer] = statistics.median(values)
        print("| %s | %.1f | %.1f | %.1f | %d |" % (viewer, medians[viewer], min(values), max(values), len(values)))
    for other in args.compare:
        if args.program in medians and other in medians:
            print()
            print("%s takes %+.1f ms against %s (target: at most +20 ms)" %
                  (args.program, medians[args.program] - medians[other], other))


if __name__ == "__main__":
    sys.exit(main())
