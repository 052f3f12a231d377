#!/usr/bin/env bash
# The Debian package: built (on the build/ of make test where there is one),
# its contents checked, installed with apt-get as a user would, run, and
# removed; lintian fails the step on an error only (its warnings show here).
set -euo pipefail
make package
deb=$(ls build/kest_*_amd64.deb)
contents=$(dpkg-deb -c "$deb" | awk '{print $6}')
want=(./usr/bin/kest ./usr/bin/kestview ./usr/libexec/kest/kest-serve
      ./usr/share/man/man1/kest.1.gz ./usr/share/man/man1/kestview.1.gz
      ./usr/share/bash-completion/completions/kest
      ./usr/share/zsh/vendor-completions/_kest
      ./usr/share/fish/vendor_completions.d/kest.fish
      ./usr/share/doc/kest/copyright ./usr/share/doc/kest/changelog.gz)
# Every file of docs/, in its folder (dpkg-deb lists folders with a slash).
while IFS= read -r doc; do want+=("./usr/share/doc/kest/${doc#docs/}"); done < <(find docs -type f | sort)
for f in "${want[@]}"; do
  grep -qxF -- "$f" <<<"$contents" || { echo "package: no $f in $deb"; exit 1; }
done
dpkg-deb -f "$deb" Package Version Section Maintainer Depends

apt-get install -y "./$deb"
trap 'apt-get remove -y kest >/dev/null 2>&1 || true' EXIT
kest --version | grep -Ex 'kest [0-9]+\.[0-9]+\.[0-9]+ \(([0-9a-f]{7,}|unknown)\)'
man -w kest kestview
# kest serve finds its server where the package put it, and the server answers.
served=$(mktemp -d)
kest serve --port 0 build/sample/network.dat >"$served/out" 2>"$served/err" &
server=$!
for _ in $(seq 100); do grep -q 'http://' "$served/out" && break; sleep 0.1; done
port=$(grep -o '127\.0\.0\.1:[0-9]*' "$served/out" | cut -d: -f2)
[ -n "$port" ] || { echo "package: kest serve did not start"; cat "$served/err"; exit 1; }
exec 3<>"/dev/tcp/127.0.0.1/$port"
printf 'GET /api/summary HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n' >&3
grep -q '"stations"' <&3 || { echo "package: kest serve did not answer"; exit 1; }
exec 3<&-
kill -TERM "$server"
wait "$server"
rm -rf "$served"
# Each shell finds the completion where the package put it, on its own.
bash -c 'source /usr/share/bash-completion/bash_completion
         COMP_WORDS=(kest exp); COMP_CWORD=1; __load_completion kest; _kest
         [ "${COMPREPLY[*]}" = export ]'
zsh -fc 'autoload -Uz compinit; compinit -u -d /tmp/kest-zcompdump; (( $+_comps[kest] ))'
if command -v fish >/dev/null; then
  fish -c 'complete -C "kest exp"' | grep -q '^export'
fi
apt-get remove -y kest
trap - EXIT
if dpkg -s kest >/dev/null 2>&1 || [ -e /usr/bin/kest ]; then
  echo "package: kest is still installed after its removal"
  exit 1
fi

lintian --fail-on error "$deb"
