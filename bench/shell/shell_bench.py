#!/usr/bin/python3
"""Shell benchmark: the bare reference window against pastelo-app, measured in one run.

Both programs print "<monotonic seconds> <label>" lines (bench/shell/probe.cpp). For each
run this starts the program, reads the marks, takes the PSS of the program and its web
processes 2 s after the first render, and collects the bridge round trips. Figures are
medians over the runs, printed with the ratio app/bare.
"""
import argparse
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time


def descendants(pid):
    children = {}
    for entry in os.listdir("/proc"):
        if not entry.isdigit():
            continue
        try:
            with open(f"/proc/{entry}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
            children.setdefault(int(fields[1]), []).append(int(entry))
        except OSError:
            continue
    out, todo = [], [pid]
    while todo:
        p = todo.pop()
        out.append(p)
        todo.extend(children.get(p, []))
    return out


def pss_kib(pid):
    total = {}
    for p in descendants(pid):
        try:
            with open(f"/proc/{p}/comm") as f:
                name = f.read().strip()
            with open(f"/proc/{p}/smaps_rollup") as f:
                for line in f:
                    if line.startswith("Pss:"):
                        total[f"{name}[{p}]"] = int(line.split()[1])
        except OSError:
            continue
    return total


def run_once(binary, env, want_rtt, timeout=30.0):
    start = time.monotonic()
    proc = subprocess.Popen([binary], stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=env,
                            start_new_session=True, text=True, bufsize=1)
    marks, rtt, pss = {}, None, None
    try:
        deadline = start + timeout
        for line in proc.stdout:
            stamp, _, rest = line.strip().partition(" ")
            label, _, data = rest.partition(" ")
            try:
                when = float(stamp) - start
            except ValueError:
                continue
            marks.setdefault(label, when)
            if label == "render":
                # Idle 2 s after the first render; the round trips start 3 s after it.
                time.sleep(max(0.0, start + when + 2.0 - time.monotonic()))
                pss = pss_kib(proc.pid)
                if not want_rtt:
                    break
            if label == "rtt":
                rtt = [float(x) for x in data.split()]
                break
            if time.monotonic() > deadline:
                break
    finally:
        try:
            os.killpg(proc.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        proc.wait()
    return marks, pss, rtt


def percentile(values, q):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(round(q * (len(ordered) - 1))))]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--runs", type=int, default=5)
    args = parser.parse_args()
    bare = os.path.join(args.build, "bench/shell/bench-bare-window")
    app = os.path.join(args.build, "bench/shell/bench-pastelo-app")
    real_app = os.path.join(args.build, "src/app/pastelo-app")

    work = tempfile.mkdtemp(prefix="pastelo-bench-")
    env = dict(os.environ)
    for key in ("XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME"):
        env[key] = os.path.join(work, key.lower())
    env["PASTELO_CONFIG_DIR"] = os.path.join(work, "config")

    results = {"bare": [], "app": []}
    for i in range(args.runs):
        for name, binary in (("bare", bare), ("app", app)) if i % 2 == 0 else (("app", app), ("bare", bare)):
            results[name].append(run_once(binary, env, want_rtt=(i == 0)))

    def median_mark(name, label):
        values = [m[label] for m, _, _ in results[name] if label in m]
        return statistics.median(values) if values else float("nan")

    def median_pss(name):
        return statistics.median(sum(p.values()) for _, p, _ in results[name] if p) / 1024.0

    print(f"shell benchmark: {args.runs} runs each, medians; times in seconds from process start")
    print(f"{'stage':<16}{'bare':>10}{'app':>10}")
    for label in ("main", "gtk-ready", "view-created", "load-committed", "docstart", "domready", "script",
                  "load-finished", "content", "render"):
        print(f"{label:<16}{median_mark('bare', label):>10.3f}{median_mark('app', label):>10.3f}")

    rows = []
    bare_render, app_render = median_mark("bare", "render"), median_mark("app", "render")
    rows.append(("start to first render (s)", bare_render, app_render, "<= 0.85"))
    bare_pss, app_pss = median_pss("bare"), median_pss("app")
    rows.append(("PSS 2 s after render (MiB)", bare_pss, app_pss, "<= 0.80"))
    bare_rtt, app_rtt = results["bare"][0][2], results["app"][0][2]
    if bare_rtt and app_rtt:
        rows.append(("bridge median (ms)", statistics.median(bare_rtt) / 1000, statistics.median(app_rtt) / 1000,
                     "<= 1.00"))
        rows.append(("bridge p99 (ms)", percentile(bare_rtt, 0.99) / 1000, percentile(app_rtt, 0.99) / 1000,
                     "app <= 0.5 ms"))
    print()
    print(f"{'figure':<30}{'bare':>10}{'app':>10}{'app/bare':>10}  goal")
    for label, b, a, goal in rows:
        print(f"{label:<30}{b:>10.3f}{a:>10.3f}{a / b:>10.2f}  {goal}")

    for name in ("bare", "app"):
        pss = results[name][0][1] or {}
        print(f"PSS by process ({name}, first run): " +
              ", ".join(f"{k} {v / 1024:.0f} MiB" for k, v in sorted(pss.items())))

    stripped = os.path.join(work, "pastelo-app.stripped")
    subprocess.run(["strip", "-o", stripped, real_app], check=True)
    compressed, original = (int(x) for x in subprocess.run([app, "--asset-sizes"], capture_output=True, text=True,
                                                           check=True).stdout.split())
    binary_size = os.path.getsize(stripped)
    print(f"stripped pastelo-app: {binary_size / 1e6:.2f} MB; embedded assets {compressed / 1e6:.2f} MB compressed "
          f"({original / 1e6:.2f} MB raw); binary/assets {binary_size / compressed:.2f}, "
          f"code and libraries without assets {(binary_size - compressed) / 1e6:.2f} MB")
    shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
