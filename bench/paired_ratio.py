#!/usr/bin/env python3
# Reads a hyperfine JSON of MEASURED and ANCHOR run in turns (measured first) and prints
# "LABEL: median A ms / B ms (ANCHOR_NAME) = Rx" and any NOTE after it: the medians of all runs
# and the median of the paired ratios, so that a busy machine's drifting load falls on both alike.
#
#   paired_ratio.py LABEL RESULT_JSON ANCHOR_NAME [NOTE]
import json
import statistics
import sys

label, result, anchor_name = sys.argv[1:4]
note = " " + sys.argv[4] if len(sys.argv) > 4 else ""
results = json.load(open(result))["results"]
measured, anchor = results[0::2], results[1::2]
ratio = statistics.median(a["median"] / b["median"] for a, b in zip(measured, anchor))
a = statistics.median(r["median"] for r in measured)
b = statistics.median(r["median"] for r in anchor)
print(f"{label}: median {a * 1e3:.2f} ms / {b * 1e3:.2f} ms ({anchor_name}) = {ratio:.2f}x{note}")
