# Sourced by bench/kest.sh: one compare line per command of kest, with the
# kestview run that its goal is measured against. Variables: $kest, $kv,
# $data (limits.dat), $work (a scratch directory emptied at the end).
# kest check within 2 times kestview's count report: both read the whole
# file, and check then applies every rule to it (the largest file has no
# error; of each code of its warnings and infos the first ten are listed).
compare check 2 "$kv $data 0" "$kest check $data"
# kest dump and kest build each within 10 times kestview's count report: the
# dump of the largest file (which dump parses and builds again in memory, to
# prove that it gives back the file, while it writes it), and the build of
# that dump.
"$kest" dump "$data" -o "$work/limits.txt"
compare dump 10 "$kv $data 0" "$kest dump $data -o $work/dump.txt --force"
compare build 10 "$kv $data 0" "$kest build $work/limits.txt -o $work/built.dat --force"
# kest export: JSON within 5 times and SQLite within 50 times kestview's
# node report (every link's chain, with names) on the same file.
compare export-json 5 "$kv $data 2" "$kest export $data --format json"
compare export-sqlite 50 "$kv $data 2" "$kest export $data --format sqlite -o $work/limits.db --force"
# kest route within 3 times and kest graph within 5 times kestview's count
# report (the whole file loaded). Stations 0 and 24596 of limits.dat lie 926
# links apart: the search settles most of the 23137 links that station 0
# reaches before it gets there.
compare route 3 "$kv $data 0" "$kest route $data '#0' '#24596'"
compare graph 5 "$kv $data 0" "$kest graph $data -o $work/limits.dot --force"
compare graph-links 5 "$kv $data 0" "$kest graph $data --links -o $work/links.dot --force"
# kest graph as Graphviz draws it (SVG), timed once each with its peak
# memory: the station graph of limits.dat by sfdp within 60 s and 2 GB, and
# that of a network of 2,000 stations and 60 routes (bench/network.dat) by
# the engine its first line suggests within 15 s. Skipped without Graphviz.
render() {
  local name=$1 secs=$2 kib=$3 dot=$4 engine t m verdict
  engine=$(head -n 1 "$dot" | sed -n 's/^\/\/ No layout engine named: \([a-z]*\) .*/\1/p')
  engine=${5:-$engine}
  if ! /usr/bin/time -f '%e %M' -o "$work/render.time" timeout $((4 * secs)) \
       "$engine" -Tsvg "$dot" -o "$work/render.svg" 2>/dev/null; then
    printf '%-22s %s -Tsvg did not finish within %s s: MISSED\n' "$name" "$engine" $((4 * secs)) | tee -a "$table"
    return 0
  fi
  read -r t m < <(tail -n 1 "$work/render.time")
  verdict=$(awk -v t="$t" -v s="$secs" -v m="$m" -v k="$kib" 'BEGIN { print (t <= s && m <= k ? "met" : "MISSED") }')
  printf '%-22s %s -Tsvg: %s s (goal %s s), %s KiB peak (goal %s KiB): %s\n' \
    "$name" "$engine" "$t" "$secs" "$m" "$kib" "$verdict" | tee -a "$table"
}
if command -v sfdp >/dev/null 2>&1; then
  "$kest" graph "$data" -o "$work/limits.dot" --force
  render draw-limits 60 $((2 * 1024 * 1024)) "$work/limits.dot" sfdp
  "$kest" graph "$(dirname "$data")/network.dat" -o "$work/network.dot" --force
  render draw-network 15 $((2 * 1024 * 1024)) "$work/network.dot"
else
  echo "graph drawing: Graphviz is not installed (apt-get install graphviz): not timed" | tee -a "$table"
fi
# kest diff within 3 times kest check of both files, side by side: the
# largest file against itself with about 1 % of its records changed
# (limits-changed.dat), as a maintainer compares two months of a network.
# diff answers 1 for files that differ, which the timing takes as it is.
changed=$(dirname "$data")/limits-changed.dat
COMPARE_IGNORE_STATUS=1 compare diff 3 "$kest check $data ; $kest check $changed" "$kest diff $data $changed"
# kest import gtfs within 3 times `unzip -p` of the same feed (which
# inflates every file of it, as the import must): a generated feed of
# 1,000,000 stop times, zipped; the import's peak memory beside it.
mkdir -p "$work/gtfs"
"$build/bench/kest_gtfsgen" "$work/gtfs"
(cd "$work/gtfs" && zip -q -j ../feed.zip ./*.txt)
compare import-gtfs 3 "unzip -p $work/feed.zip > /dev/null" \
  "$kest import gtfs $work/feed.zip -o $work/feed.dat --force"
peak=$(/usr/bin/time -f %M "$kest" import gtfs "$work/feed.zip" -o "$work/feed.dat" --force 2>&1 >/dev/null | tail -1)
echo "import-gtfs: peak memory $peak KiB for $(stat -c %s "$work/feed.zip") bytes of zip" | tee -a "$table"
