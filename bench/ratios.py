#!/usr/bin/env python3
"""Runs recio_bench once and prints the ratios of its medians.

    bench/ratios.py BUILD_DIR/bench/recio_bench [--repetitions N] [--min-time S] [--json FILE]
                    [--filter REGEX]

Every benchmark is repeated N times (default 10) in the one run, the repetitions of all of them
in a random interleaved order, so that the medians of both sides of a ratio come from the same
minutes: on a shared machine whose speed moves within minutes, all the repetitions of one
benchmark and then those of the next would compare different speeds. The ratios are of the
median real times. "ours/std" below 1 means the record layer is faster; "speed-up" is how many
times faster the record layer is than the slower comparison.
"""

import argparse
import json
import subprocess
import sys

# (label, numerator, denominator, kind, limit). The ratio is numerator / denominator of the median
# times: "max" is ours / std and wants at most limit, "min" is a speed-up (the slower
# implementation over ours) and wants at least limit, "info" is shown without a target.
CHECKS = [
    ("read double, short: scan+convert / from_chars", "read_double/short/recio",
     "read_double/short/from_chars", "max", 1.5),
    ("read double, short: strtod / scan+convert", "read_double/short/strtod",
     "read_double/short/recio", "min", 4.0),
    ("read double, 17 digits: scan+convert / from_chars", "read_double/digits17/recio",
     "read_double/digits17/from_chars", "max", 1.5),
    ("read double, 17 digits: strtod / scan+convert", "read_double/digits17/strtod",
     "read_double/digits17/recio", "min", 4.0),
    ("read single, 9 digits: scan+convert / from_chars", "read_single/digits9/recio",
     "read_single/digits9/from_chars", "max", 1.5),
    ("read single, 9 digits: strtof / scan+convert", "read_single/digits9/strtod",
     "read_single/digits9/recio", "min", 4.0),
    ("read double, short: scan only / from_chars", "read_double/short/recio_scan_only",
     "read_double/short/from_chars", "info", None),
    ("read double, short: convert only / from_chars", "read_double/short/recio_convert_only",
     "read_double/short/from_chars", "info", None),
    ("read double, 17 digits: convert only / from_chars",
     "read_double/digits17/recio_convert_only", "read_double/digits17/from_chars", "info", None),
    ("read single, 9 digits: convert only / from_chars", "read_single/digits9/recio_convert_only",
     "read_single/digits9/from_chars", "info", None),
    ("read double, short: text convert only / from_chars",
     "read_double/short/recio_text_convert_only", "read_double/short/from_chars", "info", None),
    ("read double, 17 digits: text convert only / from_chars",
     "read_double/digits17/recio_text_convert_only", "read_double/digits17/from_chars", "info",
     None),
    ("read single, 9 digits: text convert only / from_chars",
     "read_single/digits9/recio_text_convert_only", "read_single/digits9/from_chars", "info",
     None),
    ("read double, short: list_reader / from_chars", "read_double/short/list_reader",
     "read_double/short/from_chars", "info", None),
    ("read double, 17 digits: list_reader / from_chars", "read_double/digits17/list_reader",
     "read_double/digits17/from_chars", "info", None),
    ("read single, 9 digits: list_reader / from_chars", "read_single/digits9/list_reader",
     "read_single/digits9/from_chars", "info", None),
    ("read double, short: strtod / list_reader", "read_double/short/strtod",
     "read_double/short/list_reader", "info", None),
    ("read double, 17 digits: strtod / list_reader", "read_double/digits17/strtod",
     "read_double/digits17/list_reader", "info", None),
    ("read single, 9 digits: strtof / list_reader", "read_single/digits9/strtod",
     "read_single/digits9/list_reader", "info", None),
]
for precision in ("double", "single"):
    for data in ("random_bits", "table"):
        base = f"write_{precision}/{data}/"
        CHECKS += [
            (f"write {precision}, {data}: render_list_real / to_chars", base + "recio",
             base + "to_chars", "max", 1.5),
            (f"write {precision}, {data}: reference / render_list_real", base + "reference",
             base + "recio", "min", 20.0),
            (f"write {precision}, {data}: shortest_digits / to_chars", base + "shortest_digits",
             base + "to_chars", "info", None),
            (f"write {precision}, {data}: reference / shortest_digits", base + "reference",
             base + "shortest_digits", "info", None),
        ]
CHECKS += [
    ("field 1p,e12.4: snprintf %12.4E / put_exponent_field", "field_e12.4/wave/snprintf",
     "field_e12.4/wave/recio", "min", 3.0),
    ("field f8.4: snprintf %8.4f / put_fixed_field", "field_f8.4/moderate/snprintf",
     "field_f8.4/moderate/recio", "min", 3.0),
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
    print(f"{'ratio':62} {'value':>7} {'target':>8}  result")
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
        print(f"{label:62} {r:7.2f} {target:>8}  {result}")
    return 0


if __name__ == "__main__":
    sys.exit(main())
