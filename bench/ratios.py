#!/usr/bin/env python3
"""Runs recio_bench once and prints the ratios of its medians against their targets.

    bench/ratios.py BUILD_DIR/bench/recio_bench [--repetitions N] [--min-time S] [--json FILE]
                    [--filter REGEX]

Every benchmark is repeated N times (default 10) in the one run, the repetitions of all of them
in a random interleaved order, so that the medians of both sides of a ratio come from the same
minutes: on a shared machine whose speed moves within minutes, all the repetitions of one
benchmark and then those of the next would compare different speeds. The ratios are of the
median real times. A ratio recio / peer below 1 means the record layer is faster; a ratio
peer / recio ("min" targets) is how many times faster the record layer is than the slower peer.
"""

import argparse
import json
import subprocess
import sys

# (label, numerator, denominator, kind, limit). The ratio is numerator / denominator of the median
# times: "max" is recio / peer and wants at most limit, "min" is a speed-up (the slower
# implementation over ours) and wants at least limit, "info" is shown without a target.
CHECKS = []
# Reading: every input family in both formats against fast_float (the goal), from_chars and
# strtod or strtof (whose benchmarks are named strtod in both formats); the stages alone and the
# whole list input path as information.
READ_FAMILIES = [("double", "short", "short", "strtod"),
                 ("double", "digits17", "17 digits", "strtod"),
                 ("double", "pairs", "mkbnd's pairs", "strtod"),
                 ("single", "short", "short", "strtof"), ("single", "digits9", "9 digits", "strtof"),
                 ("single", "sets", "rsum's sets", "strtof")]
for precision, data, label, strto in READ_FAMILIES:
    base = f"read_{precision}/{data}/"
    head = f"read {precision}, {label}"
    CHECKS += [
        (f"{head}: scan+convert / fast_float", base + "recio", base + "fast_float", "max", 1.0),
        (f"{head}: recio::from_chars / fast_float", base + "recio_from_chars",
         base + "fast_float", "max", 1.0),
        (f"{head}: scan+convert / from_chars", base + "recio", base + "from_chars", "max", 1.5),
        (f"{head}: {strto} / scan+convert", base + "strtod", base + "recio", "min", 4.0),
        (f"{head}: fast_float / from_chars", base + "fast_float", base + "from_chars", "info",
         None),
        (f"{head}: scan only / fast_float", base + "recio_scan_only", base + "fast_float", "info",
         None),
        (f"{head}: convert only / fast_float", base + "recio_convert_only", base + "fast_float",
         "info", None),
        (f"{head}: text convert only / fast_float", base + "recio_text_convert_only",
         base + "fast_float", "info", None),
        (f"{head}: list_reader / fast_float", base + "list_reader", base + "fast_float", "info",
         None),
        (f"{head}: {strto} / list_reader", base + "strtod", base + "list_reader", "info", None),
    ]
# Writing: list output's rendering against Dragonbox's to_chars (the goal) and std::to_chars, the
# shortest digits alone as an integer and an exponent against Dragonbox's to_decimal under the
# same rule (the goal), and as characters (shortest_digits).
for precision, own in (("double", "pairs"), ("single", "sets")):
    for data in ("random_bits", "table", own):
        base = f"write_{precision}/{data}/"
        head = f"write {precision}, {data}"
        CHECKS += [
            (f"{head}: render_list_real / dragonbox to_chars", base + "recio",
             base + "dragonbox_to_chars", "max", 1.0),
            (f"{head}: recio::to_chars / dragonbox to_chars", base + "recio_to_chars",
             base + "dragonbox_to_chars", "max", 1.0),
            (f"{head}: render_list_real / to_chars", base + "recio", base + "to_chars", "max",
             1.5),
            (f"{head}: shortest_decimal / dragonbox to_decimal", base + "shortest_decimal",
             base + "dragonbox_to_decimal", "max", 1.1),
            (f"{head}: shortest_digits / dragonbox to_decimal", base + "shortest_digits",
             base + "dragonbox_to_decimal", "info", None),
            (f"{head}: reference / render_list_real", base + "reference", base + "recio", "min",
             20.0),
            (f"{head}: shortest_digits / to_chars", base + "shortest_digits", base + "to_chars",
             "info", None),
            (f"{head}: dragonbox to_chars / to_chars", base + "dragonbox_to_chars",
             base + "to_chars", "info", None),
        ]
# Fields against {fmt}'s compiled format and std::to_chars with a precision (both at most 1.0),
# and snprintf.
for field, data, layout in (("e12.4", "wave", "%12.4E"), ("f8.4", "moderate", "%8.4f")):
    base = f"field_{field}/{data}/"
    name = "put_exponent_field" if field == "e12.4" else "put_fixed_field"
    CHECKS += [
        (f"field {field}: {name} / fmt compiled", base + "recio", base + "fmt", "max", 1.0),
        (f"field {field}: {name} / to_chars with precision", base + "recio", base + "to_chars",
         "max", 1.0),
        (f"field {field}: snprintf {layout} / {name}", base + "snprintf", base + "recio", "min",
         3.0),
    ]


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("bench")
    ap.add_argument("--repetitions", type=int, default=10)
    ap.add_argument("--min-time", type=float, default=0.1)
    ap.add_argument("--json", help="also keep the benchmark's JSON output in this file")
    ap.add_argument("--filter", default=".")
    args = ap.parse_args()

    cmd = [args.bench, "--benchmark_format=json",
           f"--benchmark_repetitions={args.repetitions}",
           "--benchmark_report_aggregates_only=true",
           "--benchmark_enable_random_interleaving=true",
           f"--benchmark_min_time={args.min_time}",
           f"--benchmark_filter={args.filter}"]
    print("$ " + " ".join(cmd), file=sys.stderr)
    out = subprocess.run(cmd, check=True, capture_output=True, text=True).stdout
    if args.json:
        with open(args.json, "w") as f:
            f.write(out)
    data = json.loads(out)

    median = {}
    for b in data["benchmarks"]:
        if b.get("aggregate_name") == "median":
            scale = {"ns": 1e-3, "us": 1.0, "ms": 1e3, "s": 1e6}[b["time_unit"]]
            median[b["run_name"]] = b["real_time"] * scale  # microseconds per 10000 items

    ctx = data["context"]
    print(f"# {ctx.get('host_name', '')}, {ctx['num_cpus']} CPUs at {ctx['mhz_per_cpu']} MHz, "
          f"load {' '.join(f'{x:.1f}' for x in ctx.get('load_avg', []))}; "
          f"median of {args.repetitions} repetitions")
    print()
    print(f"{'benchmark':58} {'ns/item':>9}")
    for name in sorted(median):
        print(f"{name:58} {median[name] / 10:9.1f}")  # 10000 items: us -> ns per item
    print()
    print(f"{'ratio':66} {'value':>7} {'target':>8}  result")
    for label, num, den, kind, limit in CHECKS:
        if num not in median or den not in median:
            continue
        r = median[num] / median[den]
        if kind == "max":
            ok = r <= limit
            target = f"<= {limit:g}"
        elif kind == "min":
            ok = r >= limit
            target = f">= {limit:g}"
        else:
            ok = None
            target = ""
        result = "" if ok is None else ("met" if ok else "NOT MET")
        print(f"{label:66} {r:7.2f} {target:>8}  {result}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
