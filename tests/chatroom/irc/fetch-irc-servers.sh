#!/bin/sh
# Unpacks Debian's ircd-hybrid and ircd-irc2 into folder $1 for the IRC
# tests: they conflict with ngIRCd (and irc2 with InspIRCd) as installed
# packages. Runs once per build folder; remove the folder to fetch again.
# What failed goes to $1/why.txt (the tests skip with it), never the build.
set -u
out=$1
mkdir -p "$out"
: >"$out/why.txt"
for package in ircd-hybrid ircd-irc2; do
  [ -d "$out/$package/usr/sbin" ] && continue
  if ! command -v apt-get >/dev/null 2>&1 || ! command -v dpkg >/dev/null 2>&1; then
    echo "no apt-get and dpkg on this machine" >"$out/why.txt"
    break
  fi
  rm -f "$out/${package}"_*.deb
  if ! (cd "$out" && apt-get download -q "$package") >"$out/$package-fetch.txt" 2>&1; then
    echo "apt-get download $package failed: $(tail -n 1 "$out/$package-fetch.txt")" >>"$out/why.txt"
    continue
  fi
  if ! dpkg -x "$out/${package}"_*.deb "$out/$package.partial" 2>>"$out/why.txt"; then
    rm -rf "$out/$package.partial"
    continue
  fi
  rm -rf "$out/$package" && mv "$out/$package.partial" "$out/$package"
  rm -f "$out/${package}"_*.deb
done
touch "$out/stamp"
exit 0
