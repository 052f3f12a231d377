#!/usr/bin/env python3
"""Runs the CSV readings that docs/export.md shows on an export.

    csv_readers.py EXPORT_MD CSV_DIR

The ```python pandas and ```python csv blocks of EXPORT_MD are run as they
stand; then their functions read CSV_DIR, the export of the data set the
test made: stations named "NA", "null", "" and "N/A", a reading that is
empty and one that is missing, a station with no rank. Prints each value
that does not come back as it is and exits 1 if any; the pandas part is
left out (with a note) where pandas is not installed.
"""
import pathlib
import re
import sys

doc, out = pathlib.Path(sys.argv[1]).read_text(encoding="utf-8"), pathlib.Path(sys.argv[2])
blocks = {m.group(1): m.group(2) for m in re.finditer(r"```python (\w+)\n(.*?)```", doc, re.S)}
failed = []


def expect(what, got, want):
    try:
        same = bool(got == want)
    except (TypeError, ValueError):  # a pandas NA in a list
        same = False
    if not same:
        failed.append(f"{what}: {got!r}, not {want!r}")


# What the test's data set holds, station by station: name, reading (None:
# the station has none), name rank (None: not in the name order).
NAMES = ["NA", "null", "", "N/A", "a,\"b\"", "1.5"]
READINGS = ["null", "", None, "NaN", "x", "NA"]
RANKED = [True, True, True, True, True, False]

namespace = {}
exec(blocks["csv"], namespace)
rows = list(namespace["rows"](out / "stations.csv"))
expect("csv: rows", len(rows), len(NAMES))
for i, r in enumerate(rows):
    expect(f"csv: station {i} name", r["name"], NAMES[i])
    if READINGS[i] is None:
        expect(f"csv: station {i} reading", r["reading"], None if sys.version_info >= (3, 12) else "")
    else:
        expect(f"csv: station {i} reading", r["reading"], READINGS[i])
    expect(f"csv: station {i} id", namespace["number"](r["id"]), i)
    expect(f"csv: station {i} rank given", namespace["number"](r["name_rank"]) is not None, RANKED[i])

try:
    import pandas as pd
except ImportError:
    print("NOTE: pandas is not installed (apt-get install python3-pandas): its reading not run")
    pd = None
if pd is not None:
    namespace = {}
    exec(blocks["pandas"], namespace)
    st = namespace["load"](out / "stations.csv")
    expect("pandas: names", list(st["name"]), NAMES)
    # pandas reads the missing reading as "", as the docs say.
    expect("pandas: readings", list(st["reading"]), [r if r is not None else "" for r in READINGS])
    expect("pandas: ids", [int(x) for x in st["id"]], list(range(len(NAMES))))
    expect("pandas: ranks given", [x is not pd.NA for x in st["name_rank"]], RANKED)
    expect("pandas: rank type", str(st["name_rank"].dtype), "Int64")
    for table in ["routes", "route_members", "links", "nodes", "meta", "notices"]:
        frame = namespace["load"](out / (table + ".csv"))
        expect(f"pandas: {table} read whole", len(frame) > 0 or table == "notices", True)
    routes = namespace["load"](out / "routes.csv")
    expect("pandas: route name", list(routes["name"]), ["NA"])

for f in failed:
    print(f)
sys.exit(1 if failed else 0)
