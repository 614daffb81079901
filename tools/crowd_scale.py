#!/usr/bin/env python3
"""Times the physics step of the large, prefilled town at several crowd sizes, as a user runs
it, and prints per size the minimum and median over repeats of the step's median and 99th
percentile (ms), the cost per creature-step (ns) and the exponent fitted to cost against size.

  tools/crowd_scale.py [--bin build/release/hordetown] [--sizes 1000,2000,5000,10000,20000]
                       [--repeats 3] [--cores 0] [--threads N] [--seconds 20]

--cores is handed to taskset (e.g. 3 for one core, 0-7 for eight); --threads to the game.
"""
import argparse
import json
import math
import statistics
import subprocess
import sys


def run_once(a, size):
    cmd = ["taskset", "-c", a.cores, a.bin, "simulate", "--rounds", "1", "--seed", str(a.seed),
           "--json", "--city", "large", "--prefill", "--max-civilians", str(size),
           "--round-seconds", str(a.seconds)]
    if a.threads:
        cmd += ["--threads", str(a.threads)]
    run = subprocess.run(cmd, capture_output=True, text=True)
    if run.returncode != 0:
        sys.exit(f"{' '.join(cmd)} failed ({run.returncode}): {run.stderr.strip()}")
    for line in run.stdout.splitlines():
        if line.startswith("{") and '"summary"' in line:
            return json.loads(line), cmd
    sys.exit(f"no summary line from {' '.join(cmd)}")


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--bin", default="build/release/hordetown")
    ap.add_argument("--sizes", default="1000,2000,5000,10000,20000")
    ap.add_argument("--repeats", type=int, default=3)
    ap.add_argument("--cores", default="0")
    ap.add_argument("--threads", type=int, default=0)
    ap.add_argument("--seconds", type=int, default=20)
    ap.add_argument("--seed", type=int, default=11)
    a = ap.parse_args()

    rows = []
    for size in [int(s) for s in a.sizes.split(",")]:
        medians, p99s, creatures = [], [], 0
        for _ in range(a.repeats):
            s, cmd = run_once(a, size)
            medians.append(s["step_ms_median"])
            p99s.append(s["step_ms_p99"])
            creatures = s["peak_creatures"]
        rows.append((size, creatures, medians, p99s))
    shown = ["N" if i > 0 and cmd[i - 1] == "--max-civilians" else c for i, c in enumerate(cmd)]
    print(" ".join(shown), f"(x{a.repeats})")
    print(f"{'N':>6} {'peak':>6} {'median min':>10} {'median med':>10} {'p99 min':>8} "
          f"{'p99 med':>8} {'ns/creature-step':>16}")
    for size, creatures, med, p99 in rows:
        ns = min(med) * 1e6 / creatures
        print(f"{size:>6} {creatures:>6} {min(med):>10.3f} {statistics.median(med):>10.3f} "
              f"{min(p99):>8.3f} {statistics.median(p99):>8.3f} {ns:>16.0f}")
    if len(rows) >= 2:
        xs = [math.log(r[1]) for r in rows]
        ys = [math.log(min(r[2])) for r in rows]
        mx, my = statistics.mean(xs), statistics.mean(ys)
        slope = sum((x - mx) * (y - my) for x, y in zip(xs, ys)) / sum((x - mx) ** 2 for x in xs)
        print(f"fitted exponent (step ms ~ creatures^k): k = {slope:.2f}")


if __name__ == "__main__":
    main()
