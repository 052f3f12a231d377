# Sourced by bench/kest.sh: one compare line per command of kest, with the
# kestview run that its goal is measured against. Variables: $kest, $kv,
# $data (limits.dat), $work (a scratch directory emptied at the end).
