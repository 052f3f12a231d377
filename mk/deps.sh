#!/bin/sh
# mk/deps.sh missing|install LIST GOAL: the Debian packages that LIST
# (mk/debian.pkgs) names for GOAL and dpkg does not have installed.
# "missing" prints their names on one line; "install" installs them with
# apt-get (which needs root). Where there is no dpkg, nothing is missing as
# far as it can tell: CMake then says what it does not find.
set -eu
mode=$1 list=$2 goal=$3
command -v dpkg-query >/dev/null 2>&1 || exit 0
missing=
while read -r pkg goals; do
  case $pkg in ''|'#'*) continue ;; esac
  case " $goals " in *" $goal "*) ;; *) continue ;; esac
  status=$(dpkg-query -W -f '${db:Status-Status}' "$pkg" 2>/dev/null || true)
  [ "$status" = installed ] || missing="$missing $pkg"
done < "$list"
missing=${missing# }
[ -n "$missing" ] || exit 0
case $mode in
  missing) echo "$missing" ;;
  install)
    echo "Installing the Debian packages that make $goal needs: $missing"
    apt-get update
    # shellcheck disable=SC2086  # one word per package
    DEBIAN_FRONTEND=noninteractive apt-get install -y --no-install-recommends $missing ;;
esac
