"""Prints one table of benchmark figures: every Google Benchmark JSON result
(time per run and counters) and the end-to-end rows of bench_session (TSV:
run, metric, value, unit, target, verdict) found in a results folder.

usage: summarize.py RESULTS_DIR
"""
import json
import os
import sys

# Fields of a Google Benchmark entry that are not user counters.
STANDARD = {
    "name", "family_index", "per_family_instance_index", "run_name", "run_type",
    "repetitions", "repetition_index", "threads", "iterations", "real_time",
    "cpu_time", "time_unit", "label", "aggregate_name", "aggregate_unit",
    "error_occurred", "error_message", "skipped", "skip_message",
    "bytes_per_second", "items_per_second",
}


def number(value):
    if isinstance(value, float) and abs(value) < 1000 and value != int(value):
        return "%.3f" % value
    return "%.0f" % value if isinstance(value, float) else str(value)


def google_rows(path):
    suite = os.path.basename(path)[:-len(".json")]
    with open(path) as f:
        data = json.load(f)
    rows = []
    for b in data.get("benchmarks", []):
        name = b.get("name", "?")
        if b.get("error_occurred") or b.get("skipped"):
            message = b.get("error_message") or b.get("skip_message") or "skipped"
            rows.append((suite, name, message, "", "", "", "skipped"))
            continue
        rows.append((suite, name, "time", number(b.get("real_time", 0)), b.get("time_unit", ""), "", ""))
        if "bytes_per_second" in b:
            rows.append((suite, name, "throughput", number(b["bytes_per_second"] / 2**20), "MiB/s", "", ""))
        for key, value in b.items():
            if key not in STANDARD and isinstance(value, (int, float)):
                rows.append((suite, name, key, number(value), "", "", ""))
    return rows


def session_rows(path):
    rows = []
    with open(path) as f:
        for line in f:
            parts = line.rstrip("\n").split("\t")
            if len(parts) != 6:
                continue
            run, metric, value, unit, target, verdict = parts
            if verdict == "note":
                rows.append(("session", run, metric, "", "", "", "note"))
            else:
                rows.append(("session", run, metric, number(float(value)), unit, target, verdict))
    return rows


def main():
    if len(sys.argv) != 2:
        sys.exit(__doc__)
    folder = sys.argv[1]
    rows = []
    for name in sorted(os.listdir(folder)):
        path = os.path.join(folder, name)
        try:
            if name.endswith(".json"):
                rows += google_rows(path)
        except (OSError, ValueError) as e:
            rows.append((name, "unreadable", str(e), "", "", "", "error"))
    session = os.path.join(folder, "session.tsv")
    if os.path.exists(session):
        rows += session_rows(session)
    header = ("suite", "case", "figure", "value", "unit", "target", "verdict")
    widths = [max(len(str(r[i])) for r in rows + [header]) for i in range(len(header))]
    widths = [min(w, 60) for w in widths]
    line = "  ".join("%-*s" % (widths[i], header[i]) for i in range(len(header)))
    print(line)
    print("-" * len(line))
    for r in rows:
        print("  ".join(("%*s" if i == 3 else "%-*s") % (widths[i], str(r[i])[:60]) for i in range(len(r))).rstrip())
    missed = [r for r in rows if r[6] in ("MISSED", "FAILED")]
    print("\n%d figures, %d targets missed or failed" % (len(rows), len(missed)))


if __name__ == "__main__":
    main()
