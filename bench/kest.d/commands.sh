# Sourced by bench/kest.sh: one compare line per command of kest, with the
# kestview run that its goal is measured against. Variables: $kest, $kv,
# $data (limits.dat), $work (a scratch directory emptied at the end).
# kest export: JSON within 5 times and SQLite within 50 times kestview's
# node report (every link's chain, with names) on the same file.
compare export-json 5 "$kv $data 2" "$kest export $data --format json"
compare export-sqlite 50 "$kv $data 2" "$kest export $data --format sqlite -o $work/limits.db --force"
