#!/usr/bin/python3
"""Shell benchmark: A = a bare GTK + WebKitGTK window, B = the same job in Qt 6 WebEngine (the
Chromium-embedding peer, when built), C = pastelo-app; measured side by side in one run.

Every program prints "<monotonic seconds> <label>" lines (bench/shell/probe.cpp, qt_peer.cpp).
Runs alternate between the programs (the order rotates each round). For each run:
  - exec -> first render (wall time after one frame) and the CPU time the process tree used by then;
  - summed PSS and group RSS of the process tree 2 s after render;
  - CPU use while idle, averaged over 2-10 s after render (the page does nothing then);
  - 1000 bridge round trips right after, timed at the native handler.
Figures are medians over the runs (round trips: median and p99 of all calls), with ratios to A and B.
Wall time swings with the machine's load; CPU time holds better. PSS moves when other programs
share libraries; RSS does not.

Then the same number of runs each watched from the screen, as a user sees it (bench-screen-sampler
copies the window's area every 4 ms from exec on; it costs the machine about a sixth of a core,
the same for every program):
  - exec -> the window's first frame, whatever it shows;
  - exec -> its first frame in the page's colours (the page's background #fff8f0 and the colours
    of the settled page, no more of each than the page itself shows);
  - exec -> the page rendered on the screen (the window as it settles);
  - how many runs showed, before the page, a frame with another colour (GTK's grey, white).
A and B load a page in the same colour (#fff8f0) with a block of content, so the figures compare.
The frame strip of each program's median run (a picture per change, from the first frame to the
page) lands in bench/out/shell/.
"""
import argparse
import json
import os
import shutil
import signal
import statistics
import subprocess
import sys
import tempfile
import time

TICK = os.sysconf("SC_CLK_TCK")
IDLE_FROM, IDLE_TO = 2.0, 10.0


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


def cpu_seconds(pid):
    """User + system time of the tree, reaped children included."""
    total = 0
    for p in descendants(pid):
        try:
            with open(f"/proc/{p}/stat") as f:
                fields = f.read().rsplit(")", 1)[1].split()
            total += sum(int(x) for x in fields[11:15])  # utime stime cutime cstime
        except OSError:
            continue
    return total / TICK


def memory_kib(pid):
    pss = rss = 0
    for p in descendants(pid):
        try:
            with open(f"/proc/{p}/smaps_rollup") as f:
                for line in f:
                    if line.startswith("Pss:"):
                        pss += int(line.split()[1])
                    elif line.startswith("Rss:"):
                        rss += int(line.split()[1])
        except OSError:
            continue
    return pss, rss


def run_once(command, env, timeout=40.0):
    start = time.monotonic()
    proc = subprocess.Popen(command, stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, env=env,
                            start_new_session=True, text=True, bufsize=1)
    result = {"marks": {}, "rtt": None}
    try:
        deadline = start + timeout
        for line in proc.stdout:
            stamp, _, rest = line.strip().partition(" ")
            label, _, data = rest.partition(" ")
            try:
                when = float(stamp) - start
            except ValueError:
                continue
            result["marks"].setdefault(label, when)
            if label == "render":
                result["cpu_render"] = cpu_seconds(proc.pid)
                time.sleep(max(0.0, start + when + IDLE_FROM - time.monotonic()))
                cpu_from = cpu_seconds(proc.pid)
                result["pss"], result["rss"] = memory_kib(proc.pid)
                time.sleep(max(0.0, start + when + IDLE_TO - time.monotonic()))
                result["idle"] = (cpu_seconds(proc.pid) - cpu_from) / (IDLE_TO - IDLE_FROM)
            if label == "rtt":
                result["rtt"] = [float(x) for x in data.split()]
                break
            if time.monotonic() > deadline:
                break
    finally:
        try:
            os.killpg(proc.pid, signal.SIGKILL)
        except ProcessLookupError:
            pass
        proc.wait()
    return result


PAGE_COLOUR = "#fff8f0"
SCREEN_REGION = "1024x768+0+0"  # where the windows open on a bare X server (no window manager)


def screen_once(sampler, command, env, prefix):
    """One run watched from the screen: the sampler's JSON summary, or None."""
    try:
        done = subprocess.run([sampler, "--out", prefix, "--interval-ms", "4", "--settle-ms", "1500", "--region",
                               SCREEN_REGION, "--page-colour", PAGE_COLOUR, "--"] + command,
                              env=env, capture_output=True, text=True, timeout=90)
        return json.loads(done.stdout.strip().splitlines()[-1])
    except (subprocess.TimeoutExpired, json.JSONDecodeError, IndexError):
        return None


def strip_summary(tsv, rendered_ms):
    """The run as a sequence of what the window showed: the desktop, colours, the page."""
    steps, last = [], None
    with open(tsv) as f:
        next(f)
        for line in f:
            t, _, desktop, background, page, foreign, seen, foreign_colour, differs = line.rstrip("\n").split("\t")
            if float(desktop) >= 50:
                what = "desktop"
            elif float(foreign) > 0.5:
                what = f"{foreign_colour} (foreign, {float(foreign):.0f} %)"
            elif rendered_ms is not None and float(t) >= rendered_ms:
                what = "the page"
            elif float(background) >= 99.9:
                what = f"{seen} (page colour)"
            else:
                what = "page colours with content (boot screen)"
            if what != last:
                steps.append(f"{float(t):.0f} ms {what}")
                last = what
    return " -> ".join(steps)


def percentile(values, q):
    ordered = sorted(values)
    return ordered[min(len(ordered) - 1, int(round(q * (len(ordered) - 1))))]


def loadavg():
    with open("/proc/loadavg") as f:
        return f.read().split()[0]


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--build", required=True)
    parser.add_argument("--runs", type=int, default=9)
    parser.add_argument("--variant", action="append", default=[],
                        help="NAME=VAR=VALUE[,VAR=VALUE]: pastelo-app again with these environment variables")
    args = parser.parse_args()
    sampler = os.path.join(args.build, "bench/shell/bench-screen-sampler")
    bare = os.path.join(args.build, "bench/shell/bench-bare-window")
    peer = os.path.join(args.build, "bench/shell/bench-qt-peer")
    app = os.path.join(args.build, "bench/shell/bench-pastelo-app")
    real_app = os.path.join(args.build, "src/app/pastelo-app")

    work = tempfile.mkdtemp(prefix="pastelo-bench-")
    env = dict(os.environ)
    for key in ("XDG_DATA_HOME", "XDG_CACHE_HOME", "XDG_CONFIG_HOME"):
        env[key] = os.path.join(work, key.lower())
    env["PASTELO_CONFIG_DIR"] = os.path.join(work, "config")
    env["BENCH_RTT_DELAY_MS"] = str(int((IDLE_TO + 0.5) * 1000))
    env["QTWEBENGINE_DISABLE_SANDBOX"] = "1"

    programs = [("A bare", [bare], env)]
    if os.path.exists(peer):
        programs.append(("B peer", [peer], env))
    programs.append(("C app", [app], env))
    for variant in args.variant:
        name, _, settings = variant.partition("=")
        venv = dict(env)
        for pair in settings.split(","):
            key, _, value = pair.partition("=")
            venv[key] = value
        programs.append((name, [app], venv))

    load_before = loadavg()
    results = {name: [] for name, _, _ in programs}
    for i in range(args.runs):
        order = programs[i % len(programs):] + programs[:i % len(programs)]
        for name, command, penv in order:
            results[name].append(run_once(command, penv))
    # The same programs watched from the screen, alternating as above.
    strips = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "out", "shell")
    os.makedirs(strips, exist_ok=True)
    screens = {name: [] for name, _, _ in programs}
    if os.path.exists(sampler):
        for i in range(args.runs):
            order = programs[i % len(programs):] + programs[:i % len(programs)]
            for name, command, penv in order:
                prefix = os.path.join(work, f"{name.split()[0]}-{i}")
                summary = screen_once(sampler, command, penv, prefix)
                if summary:
                    summary["prefix"] = prefix
                    screens[name].append(summary)
    load_after = loadavg()

    def med(name, key):
        values = [r[key] for r in results[name] if key in r]
        return statistics.median(values) if values else float("nan")

    def med_mark(name, label):
        values = [r["marks"][label] for r in results[name] if label in r["marks"]]
        return statistics.median(values) if values else float("nan")

    def rtts(name):
        return [x for r in results[name] if r["rtt"] for x in r["rtt"]]

    def med_screen(name, key):
        values = [r[key] for r in screens[name] if r.get(key) is not None]
        return statistics.median(values) if values else float("nan")

    def foreign_runs(name):
        return float(sum(1 for r in screens[name] if r.get("foreign_frame_count", 0) > 0))

    names = [name for name, _, _ in programs]
    rows = [
        ("exec -> first render (ms)", lambda n: med_mark(n, "render") * 1000),
        ("CPU time to first render (ms)", lambda n: med(n, "cpu_render") * 1000),
        ("summed PSS 2 s after render (MiB)", lambda n: med(n, "pss") / 1024),
        ("group RSS 2 s after render (MiB)", lambda n: med(n, "rss") / 1024),
        ("CPU while idle 2-10 s (% of a core)", lambda n: med(n, "idle") * 100),
        ("bridge round trip median (us)", lambda n: statistics.median(rtts(n)) if rtts(n) else float("nan")),
        ("bridge round trip p99 (us)", lambda n: percentile(rtts(n), 0.99) if rtts(n) else float("nan")),
        ("exec -> window's first frame, screen (ms)", lambda n: med_screen(n, "first_frame_ms")),
        ("exec -> first frame in page colours (ms)", lambda n: med_screen(n, "page_colours_ms")),
        ("exec -> page rendered, screen (ms)", lambda n: med_screen(n, "page_rendered_ms")),
        ("runs with a foreign colour before page", foreign_runs),
    ]
    def ratio(value, reference):
        return f"{value / reference:>9.2f}" if reference and reference == reference else f"{'-':>9}"

    print(f"shell benchmark: {args.runs} alternating runs each, medians; load {load_before} before, {load_after} after")
    header = f"{'figure':<42}" + "".join(f"{n:>12}" for n in names)
    ratios = [n for n in names if n.startswith("C") or n not in ("A bare", "B peer")]
    for n in ratios:
        header += f"{n.split()[0] + '/A':>9}"
        if "B peer" in names:
            header += f"{n.split()[0] + '/B':>9}"
    print(header)
    for label, fn in rows:
        values = {n: fn(n) for n in names}
        line = f"{label:<42}" + "".join(f"{values[n]:>12.1f}" for n in names)
        for n in ratios:
            line += ratio(values[n], values["A bare"])
            if "B peer" in names:
                line += ratio(values[n], values["B peer"])
        print(line)

    print()
    print("stages (ms from exec, medians): " + ", ".join(
        f"{label} " + "/".join(f"{med_mark(n, label) * 1000:.0f}" for n in names)
        for label in ("main", "gtk-ready", "view-created", "load-committed", "docstart", "script", "content", "render")))

    print()
    print(f"frame strips (the median run by exec -> page rendered; pictures in {strips}):")
    for n in names:
        runs = sorted((r for r in screens[n] if r.get("page_rendered_ms") is not None), key=lambda r: r["page_rendered_ms"])
        if not runs:
            print(f"  {n}: no run reached a settled page")
            continue
        median_run = runs[len(runs) // 2]
        picture = os.path.join(strips, f"{n.split()[0]}-{n.split()[-1]}.png")
        shutil.copyfile(median_run["prefix"] + ".png", picture)
        shutil.copyfile(median_run["prefix"] + ".tsv", picture[:-4] + ".tsv")
        foreign = [f"{f['t_ms']:.0f} ms {f['colour']} ({f['pct']:.0f} %)" for f in median_run["foreign_frames"]]
        print(f"  {n}: {strip_summary(median_run['prefix'] + '.tsv', median_run['page_rendered_ms'])}")
        print(f"      foreign frames before the page: {', '.join(foreign) if foreign else 'none'}; "
              f"{median_run['samples']} samples, every {median_run['interval_ms_median']:.1f} ms "
              f"(p95 {median_run['interval_ms_p95']:.1f} ms)")

    stripped = os.path.join(work, "pastelo-app.stripped")
    subprocess.run(["strip", "-o", stripped, real_app], check=True)
    compressed, original = (int(x) for x in subprocess.run([app, "--asset-sizes"], capture_output=True, text=True,
                                                           check=True).stdout.split())
    print(f"stripped pastelo-app: {os.path.getsize(stripped) / 1e6:.2f} MB; embedded assets "
          f"{compressed / 1e6:.2f} MB compressed ({original / 1e6:.2f} MB raw)")
    shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
