#!/usr/bin/env bash
# Checks the release files `./run package` made, as a user gets them:
#   check-packages.sh PACKAGE_DIR VERSION EPOCH DEBIAN_ROOT
# the .deb's contents and control fields, lintian, desktop-file-validate, the
# zip's entries, SHA256SUMS; then installs the .deb with apt-get into a clean
# Debian root (debootstrap --variant=minbase, made once at DEBIAN_ROOT and kept),
# runs the program there as an ordinary user and removes it again.
# Needs root (debootstrap, chroot). Prints one line a check; exits 1 on the
# first fault.
set -euo pipefail
dir=$1 version=$2 epoch=$3 root=$4
deb="$dir/zolva-mp3-divo_${version}_amd64.deb"
zip="$dir/zolva-mp3-divo-${version}-win32.zip"
here=$(cd "$(dirname "$0")" && pwd)

# A step that fails unforeseen says where, rather than ending the check unsaid.
trap 'echo "   FAILED: check-packages.sh line $LINENO: $BASH_COMMAND"' ERR

fail() {
  echo "   FAILED: $*"
  exit 1
}
ok() { echo "   ok: $*"; }

[ -f "$deb" ] || fail "no $deb"
[ -f "$zip" ] || fail "no $zip"
(cd "$dir" && sha256sum --quiet -c SHA256SUMS) || fail "SHA256SUMS does not match"
[ "$(wc -l <"$dir/SHA256SUMS")" -eq 2 ] || fail "SHA256SUMS should name the .deb and the zip"
ok "SHA256SUMS"

# --- the .deb -----------------------------------------------------------------
field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = zolva-mp3-divo ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version), not $version"
[ "$(field Architecture)" = amd64 ] || fail "Architecture: $(field Architecture)"
# Computed from the libraries the program links: libc and the toolkit at least.
depends=$(field Depends)
for lib in libc6 libfltk1.3 libmpg123-0 libssl3 libtag1v5; do
  grep -qE "(^|, )$lib( |,|$)" <<<"$depends" || fail "Depends lacks $lib: $depends"
done
[ "$(field Description | wc -l)" -ge 4 ] || fail "Description has no long text"
ok "control: $(field Package) $(field Version) $(field Architecture), Depends: $depends"

listing=$(dpkg-deb -c "$deb")
expected=(./usr/bin/zolva-mp3-divo
  ./usr/share/applications/zolva-mp3-divo.desktop
  ./usr/share/icons/hicolor/72x72/apps/zolva-mp3-divo.png
  ./usr/share/man/man1/zolva-mp3-divo.1.gz
  ./usr/share/doc/zolva-mp3-divo/copyright
  ./usr/share/doc/zolva-mp3-divo/changelog.gz)
for path in "${expected[@]}"; do
  grep -q " $path\$" <<<"$listing" || fail "the .deb lacks $path"
done
# Every entry root's, dated by the last commit.
stamp=$(date -u -d "@$epoch" '+%Y-%m-%d %H:%M')
bad=$(awk -v stamp="$stamp" '$2 != "root/root" || $4" "$5 != stamp' <<<"$listing" || true)
[ -z "$bad" ] || fail "entries not root/root at $stamp:"$'\n'"$bad"
ok "contents: ${#expected[@]} files, all root/root at $stamp UTC"

tree=$(mktemp -d)
trap 'rm -rf "$tree"' EXIT
dpkg-deb -x "$deb" "$tree"
desktop-file-validate "$tree/usr/share/applications/zolva-mp3-divo.desktop" ||
  fail "desktop-file-validate"
for key in Name Comment Exec Icon Categories StartupWMClass; do
  grep -q "^$key=" "$tree/usr/share/applications/zolva-mp3-divo.desktop" ||
    fail "the desktop entry has no $key"
done
ok "desktop-file-validate"
python3 - "$tree/usr/share/icons/hicolor/72x72/apps/zolva-mp3-divo.png" <<'EOF' ||
import struct, sys
data = open(sys.argv[1], "rb").read()
assert data[:8] == b"\x89PNG\r\n\x1a\n" and data[12:16] == b"IHDR", "not a PNG"
assert struct.unpack(">II", data[16:24]) == (72, 72), "not 72 x 72"
EOF
  fail "the icon is not a 72 x 72 PNG"
ok "icon: 72 x 72 PNG"
man_page() {
  LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -l \
    "$tree/usr/share/man/man1/zolva-mp3-divo.1.gz"
}
man_warnings=$(man_page 2>&1 >/dev/null) || fail "man page: $man_warnings"
[ -z "$man_warnings" ] || fail "man page: $man_warnings"
man_text=$(man_page 2>/dev/null)
for part in NAME SYNOPSIS DESCRIPTION OPTIONS 'CHAT COMMANDS' 'ROOM CLIENT COMMANDS' \
  'MEDIA KEYS' ENVIRONMENT ZOLVA_IRC_PASSWORD XDG_CONFIG_HOME FILES mp3.ini 'EXIT STATUS' \
  .play .trig /msg; do
  grep -qF -- "$part" <<<"$man_text" || fail "the man page says nothing of $part"
done
# Written by hand: every option --help lists is in it.
for option in $("$tree/usr/bin/zolva-mp3-divo" --help | grep -oE -- '--[a-z][a-z0-9-]+' | sort -u); do
  grep -qF -- "$option" <<<"$man_text" || fail "the man page says nothing of $option"
done
ok "man page renders without warnings"

# lintian: no error and no warning (informational tags are shown, not failed).
lintian_out=$(lintian --fail-on error,warning "$deb" 2>&1) || fail "lintian:"$'\n'"$lintian_out"
lintian_out=$(grep -v 'running with root privileges' <<<"$lintian_out" || true)
ok "lintian: no errors, no warnings${lintian_out:+; $(tr '\n' ' ' <<<"$lintian_out")}"

# --- the zip ------------------------------------------------------------------
python3 - "$zip" "$version" <<'EOF' || fail "the zip"
import sys, zipfile
path, version = sys.argv[1], sys.argv[2]
with zipfile.ZipFile(path) as z:
    names = z.namelist()
    want = ["README.txt", "zolva-mp3-divo.exe", "zolva-practice-room.exe"]
    if names != want:
        sys.exit(f"   entries {names}, not {want}")
    for name in want[1:]:
        exe = z.read(name)
        pe = int.from_bytes(exe[0x3C:0x40], "little")
        if exe[:2] != b"MZ" or exe[pe:pe + 4] != b"PE\0\0":
            sys.exit(f"   {name} is no PE file")
        if int.from_bytes(exe[pe + 4:pe + 6], "little") != 0x14C:
            sys.exit(f"   {name} is not i386")
        if int.from_bytes(exe[pe + 8:pe + 12], "little") != 0:
            sys.exit(f"   {name} carries a link time stamp")
    readme = z.read("README.txt")
    if readme.count(b"\n") != readme.count(b"\r\n") or b"\r\n" not in readme:
        sys.exit("   README.txt has line ends other than CRLF")
    for topic in (b"practice room", b"--irc", b"--diagnose", version.encode()):
        if topic not in readme:
            sys.exit(f"   README.txt says nothing of {topic.decode()}")
EOF
ok "zip: README.txt (CRLF), zolva-mp3-divo.exe and zolva-practice-room.exe (i386 PE)"

# --- installed into a clean Debian root ---------------------------------------
codename=$(. /etc/os-release && echo "${VERSION_CODENAME:-bookworm}")
if [ ! -x "$root/usr/bin/apt-get" ]; then
  # The mirror this machine's apt uses, unless ZOLVA_DEBIAN_MIRROR names one.
  mirror=${ZOLVA_DEBIAN_MIRROR:-$(cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list \
    /etc/apt/sources.list.d/*.sources 2>/dev/null | awk '
      /^[[:space:]]*(URIs:|deb[[:space:]])/ {
        for (i = 1; i <= NF; ++i) if ($i ~ /^https?:\/\/.*\/debian\/?$/) { print $i; exit }
      }' || true)}
  mirror=${mirror:-http://deb.debian.org/debian}
  echo "   making the Debian root $root (debootstrap --variant=minbase $codename $mirror)"
  rm -rf "$root.new"
  if ! debootstrap --variant=minbase "$codename" "$root.new" "$mirror" >"$root.log" 2>&1; then
    rm -rf "$root.new"
    fail "debootstrap could not make a Debian root from $mirror (no network?): $(
      grep -E '^E:' "$root.log" | head -1) (log: $root.log)"
  fi
  mv "$root.new" "$root"
fi

# In a mount namespace of its own: /proc is mounted for apt and the program
# and goes away with the namespace, however the check ends.
in_root() {  # in_root [--userspec=UID:GID] COMMAND...
  local opt=""
  if [[ $1 == --userspec=* ]]; then
    opt=$1
    shift
  fi
  unshare --mount --propagation private sh -c '
    root=$1; opt=$2; shift 2
    mount -t proc proc "$root/proc"
    exec chroot $opt "$root" "$@"' sh "$root" "$opt" "$@"
}
cp /etc/resolv.conf "$root/etc/resolv.conf"
apt_opts=(-y -q -o Dpkg::Use-Pty=0)
export DEBIAN_FRONTEND=noninteractive
if in_root dpkg -s zolva-mp3-divo >/dev/null 2>&1; then  # left by a check that was cut off
  in_root apt-get purge --autoremove "${apt_opts[@]}" zolva-mp3-divo >/dev/null
fi
in_root apt-get update -q >"$root.apt.log" 2>&1 ||
  fail "apt-get update in the Debian root (no network?): $(tail -1 "$root.apt.log")"
before=$(in_root dpkg-query -W -f '${Package} ${Version}\n')
cp "$deb" "$root/tmp/"
in_root apt-get install "${apt_opts[@]}" --no-install-recommends "./tmp/$(basename "$deb")" \
  >>"$root.apt.log" 2>&1 || fail "apt-get install ./$(basename "$deb"): $(tail -3 "$root.apt.log")"
rm -f "$root/tmp/$(basename "$deb")"
ok "apt-get install ./$(basename "$deb") into a clean $codename root"

# As an ordinary user, from a folder of their own.
home=/tmp/zolva-check
rm -rf "${root:?}$home"
mkdir -p "$root$home/music"
: >"$root$home/music/one.mp3"
: >"$root$home/music/two.mp3"
printf '[mp3dir]\nDIR=%s/music\n' "$home" >"$root$home/mp3.ini"
chown -R 65534:65534 "$root$home"
as_user() { in_root --userspec=65534:65534 /usr/bin/env -i HOME="$home" PATH=/usr/bin:/bin "$@"; }
said=$(as_user zolva-mp3-divo --version) || fail "zolva-mp3-divo --version in the root"
[ "$said" = "zolva-mp3-divo $version" ] || fail "--version says '$said'"
ok "--version: $said"
trace=$(printf '+3\nZolvaUser: .total\n' |
  as_user zolva-mp3-divo --ini "$home/mp3.ini" --script - --virtual-clock) ||
  fail "the scripted .total in the root ended with an error:"$'\n'"$trace"
grep -q '"event":"room","speaker":"ZolvaUser","text":"• Zolva MP3 D-Ivo • total mp3s \[2\]"' \
  <<<"$trace" || fail "the scripted .total did not answer 'total mp3s [2]':"$'\n'"$trace"
grep -q '"event":"end","how":"script-done"' <<<"$trace" || fail "the script did not end"
ok "scripted .total: total mp3s [2]"
# Without --ini the installed program keeps its settings in the user's
# configuration folder: /usr/bin is not theirs to write.
printf '+3\nZolvaUser: .trig kept\n' | as_user zolva-mp3-divo --script - --virtual-clock \
  >/dev/null || fail "the scripted .trig without --ini ended with an error"
grep -q '^TRIG=kept' "$root$home/.config/zolva-mp3-divo/mp3.ini" 2>/dev/null ||
  fail ".trig without --ini did not reach ~/.config/zolva-mp3-divo/mp3.ini"
ok ".trig without --ini: kept in ~/.config/zolva-mp3-divo/mp3.ini"
rm -rf "${root:?}$home"

in_root apt-get purge --autoremove "${apt_opts[@]}" zolva-mp3-divo >>"$root.apt.log" 2>&1 ||
  fail "apt-get purge zolva-mp3-divo: $(tail -3 "$root.apt.log")"
[ ! -e "$root/usr/bin/zolva-mp3-divo" ] || fail "/usr/bin/zolva-mp3-divo is left after purge"
after=$(in_root dpkg-query -W -f '${Package} ${Version}\n')
[ "$before" = "$after" ] ||
  fail "the root's packages changed:"$'\n'"$(diff <(echo "$before") <(echo "$after") || true)"
ok "removed again (purge --autoremove): the root holds the packages it held before"
