#!/usr/bin/env python3
"""Prints the run table behind presets/name_case.cpp: the simple (one unit to one unit)
upper-case mapping of every Basic Multilingual Plane character, from Python's Unicode data.
Multi-character upper cases (such as U+00DF) map to themselves, as a simple mapping does."""
import unicodedata

pairs = []
for unit in range(0x10000):
    if 0xD800 <= unit <= 0xDFFF:
        continue
    upper = chr(unit).upper()
    if len(upper) == 1 and ord(upper) != unit and ord(upper) < 0x10000:
        pairs.append((unit, ord(upper) - unit))

# Runs of equal offset, over consecutive units (stride 1) or every other unit (stride 2).
runs, i = [], 0
while i < len(pairs):
    first, delta = pairs[i]
    j = i
    while j + 1 < len(pairs) and pairs[j + 1][0] == pairs[j][0] + 1 and pairs[j + 1][1] == delta:
        j += 1
    k = i
    while k + 1 < len(pairs) and pairs[k + 1][0] == pairs[k][0] + 2 and pairs[k + 1][1] == delta:
        k += 1
    if k > j:
        runs.append((first, pairs[k][0], 2, delta))
        i = k + 1
    else:
        runs.append((first, pairs[j][0], 1, delta))
        i = j + 1

print(f"// Unicode {unicodedata.unidata_version}")
for first, last, stride, delta in runs:
    print("    {0x%04X, 0x%04X, %d, %d}," % (first, last, stride, delta))
