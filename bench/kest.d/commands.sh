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
