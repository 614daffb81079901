#!/usr/bin/env python3
"""Plays seeded default arena rounds with the greedy bot and prints, per round, the player's
final crowd, how far each computer leader walked against what its speed allows, and whether
one team's crowd took creatures from another's.

  tools/round_stats.py [--bin build/release/hordetown] [--rounds 20] [--seed 1] [--speed 10]
"""
import argparse
import json
import statistics
import subprocess
import sys


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--bin", default="build/release/hordetown")
    ap.add_argument("--rounds", type=int, default=20)
    ap.add_argument("--seed", type=int, default=1)
    ap.add_argument("--speed", type=float, default=10, help="leaders' speed, units per second")
    ap.add_argument("extra", nargs="*", help="more simulate options (after --)")
    a = ap.parse_args()

    cmd = [a.bin, "simulate", "--rounds", str(a.rounds), "--seed", str(a.seed), "--json"] + a.extra
    run = subprocess.run(cmd, capture_output=True, text=True)
    if run.returncode != 0:
        sys.exit(f"{' '.join(cmd)} failed ({run.returncode}): {run.stderr.strip()}")
    events = [json.loads(line) for line in run.stdout.splitlines() if line.startswith("{")]
    rounds = [e for e in events if e.get("event") == "round_end"]
    summary = next((e for e in events if e.get("event") == "summary"), {})
    if not rounds:
        sys.exit("no round_end lines in the simulator's output")

    print(" ".join(cmd))
    print("walk: the shortest walk of a computer leader over what its speed allows, for those")
    print("in play at the end (speed x the round) and for all (speed x its time in play)\n")
    print(f"{'round':>5} {'secs':>5} {'player':>6} {'walk':>6} {'walk':>6} {'short':>5} {'took':>4}")
    print(f"{'':>5} {'':>5} {'crowd':>6} {'(play)':>6} {'(all)':>6} {'':>5} {'':>4}")
    crowds, meets, short_rounds = [], 0, 0
    for r in rounds:
        teams = r["teams"]
        player = teams[0]
        cpu = teams[1:]
        allowed = a.speed * r["game_seconds"]
        alive = [t["walked"] / allowed for t in cpu if not t["wiped_out"]]
        # A wiped-out team's leader leaves the round: its allowance runs while it was in play.
        every = [t["walked"] / (a.speed * t["in_play"]) if t["in_play"] > 0 else 1.0 for t in cpu]
        short = sum(1 for w in every if w < 0.5)
        took = any(t["captured"] > 0 for t in teams)
        crowds.append(player["crowd"])
        meets += took
        short_rounds += short > 0
        print(f"{r['round']:>5} {r['game_seconds']:>5.0f} {player['crowd']:>6} "
              f"{min(alive, default=0):>6.0%} {min(every, default=0):>6.0%} {short:>5} "
              f"{'yes' if took else 'no':>4}")
    q = statistics.quantiles(crowds, n=4) if len(crowds) > 1 else [crowds[0]] * 3
    print(f"\nplayer's final crowd: min {min(crowds)}, quartiles {q[0]:.0f} / {q[1]:.0f} / "
          f"{q[2]:.0f}, max {max(crowds)}, mean {statistics.mean(crowds):.1f}; "
          f"{sum(60 <= c <= 150 for c in crowds)} of {len(crowds)} rounds in 60-150")
    print(f"rounds with a computer leader below half its allowance: {short_rounds} of "
          f"{len(rounds)}")
    print(f"rounds where one team's crowd took from another's: {meets} of {len(rounds)}")
    if summary:
        print(f"most creatures at once: {summary.get('peak_creatures')}; "
              f"{summary.get('wall_seconds', 0):.1f} s of wall time")


if __name__ == "__main__":
    main()
