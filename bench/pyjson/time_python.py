#!/usr/bin/env python3
"""Times Python's json module on one file: read, then write in the three layouts.

Prints one line: read, default, compact and indent2 times in milliseconds (best of N).
"""
import json
import sys
import time


def best(runs, action):
    fastest = float("inf")
    for _ in range(runs):
        start = time.perf_counter()
        action()
        fastest = min(fastest, time.perf_counter() - start)
    return fastest * 1000


def main():
    path, runs = sys.argv[1], int(sys.argv[2])
    with open(path, encoding="utf-8") as source:
        text = source.read()
    value = json.loads(text)
    figures = [
        best(runs, lambda: json.loads(text)),
        best(runs, lambda: json.dumps(value)),
        best(runs, lambda: json.dumps(value, separators=(",", ":"))),
        best(runs, lambda: json.dumps(value, indent=2)),
    ]
    print(" ".join(f"{figure:.3f}" for figure in figures))


main()
