#!/usr/bin/env python3
"""Compares the commands the simulators received in two runs of the test suite.

Each run: ASTROVANE_SIM_RECORD_DIR=DIR ctest --test-dir build ...  (one <pid>.log per test process)
Then:     scripts/compare-sim-records.py DIR1 DIR2

Per test the received commands are compared in order, leaving out what depends on timing alone: the
idle polls and the firmware queries queued at connection (how many go out before a test ends), the
clock sent with ":SUT", and the last three digits of target angles computed from the current time.
Run the suite twice on one build to see what differs between two runs of the same code.
"""
import collections
import os
import re
import sys

TIMING = {":FW1#", ":FW2#", ":GLS#", ":GUT#", ":GEP#", ":GAC#", ":WP#", ":FI#", ":RI#", ":DB#", ":DB1#", ":DX#"}
MASKS = [(r"^:SUT-?\d+#$", ":SUT<t>#"), (r"^(:SRA\d{6})\d{3}#$", r"\1xxx#"), (r"^(:Sd[+-]\d{5})\d{3}#$", r"\1xxx#"),
         (r"^(:Sz\d{6})\d{3}#$", r"\1xxx#"), (r"^(:Sa[+-]\d{5})\d{3}#$", r"\1xxx#")]


def load(folder):
    tests = collections.defaultdict(list)
    for name in os.listdir(folder):
        lines = open(os.path.join(folder, name), errors="replace").read().splitlines()
        if not lines:
            continue
        match = re.search(r"--gtest_filter=(\S+)", lines[0])
        test = match.group(1) if match else lines[0]
        for command in lines[1:]:
            if command in TIMING:
                continue
            for pattern, replacement in MASKS:
                command = re.sub(pattern, replacement, command)
            tests[test].append(command)
    return tests


def main():
    first, second = load(sys.argv[1]), load(sys.argv[2])
    names = sorted(set(first) | set(second))
    same = same_sorted = 0
    for name in names:
        a, b = first.get(name, []), second.get(name, [])
        if a == b:
            same += 1
            same_sorted += 1
        elif sorted(a) == sorted(b):
            same_sorted += 1
            print(f"order differs: {name}")
        else:
            only_a = dict(collections.Counter(a) - collections.Counter(b))
            only_b = dict(collections.Counter(b) - collections.Counter(a))
            print(f"DIFFERS {name}: only in the first {only_a}, only in the second {only_b}")
    print(f"tests {len(names)}; identical in order {same}; identical sorted {same_sorted}; "
          f"commands {sum(map(len, first.values()))} and {sum(map(len, second.values()))}")


if __name__ == "__main__":
    main()
