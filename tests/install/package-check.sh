#!/usr/bin/env bash
# Checks a Debian package of Lanterly: unpacked with dpkg-deb -x, it holds the program, the
# launcher entry, the icon, the metainfo, the diagnostic script where the packaged program
# looks for it, and the copyright file, changelog and manual page; its library dependencies
# were computed from the binary.
#   package-check.sh <.deb | build dir> <install prefix> <compiled scripts dir> <app id>
# Given a build directory, it first packs that build with CPack.
set -euo pipefail
source=$1 prefix=$2 scripts=$3 app_id=$4

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
if [ -d "$source" ]; then
  (cd "$work" && cpack -G DEB --config "$source/CPackConfig.cmake" -B "$work/out" >/dev/null)
  deb=$(ls "$work"/out/*.deb)
else
  deb=$source
fi

root="$work/root"
dpkg-deb -x "$deb" "$root"
fail() { echo "package-check: $*" >&2; exit 1; }

test "$(dpkg-deb -f "$deb" Package)" = lanterly || fail "package name"
depends=$(dpkg-deb -f "$deb" Depends)
# dpkg-shlibdeps names the Qt libraries the binary links, with versions.
grep -q 'libqt6widgets6 (>=' <<<"$depends" || fail "no computed Qt dependency in: $depends"
grep -q 'libc6 (>=' <<<"$depends" || fail "no computed libc dependency in: $depends"
# Loaded with dlopen, so named by hand: the OpenSSL flavour of libcurl and OpenSSL itself.
grep -qE '(^|, )libcurl4 \(>=' <<<"$depends" || fail "no libcurl4 dependency in: $depends"
grep -qE '(^|, )libssl3($|,| )' <<<"$depends" || fail "no libssl3 dependency in: $depends"

p="$root$prefix"
test -x "$p/bin/lanterly" || fail "no program"
test -f "$p/share/applications/$app_id.desktop" || fail "no desktop entry"
test -s "$p/share/icons/hicolor/scalable/apps/$app_id.svg" || fail "no icon"
test -f "$p/share/metainfo/$app_id.metainfo.xml" || fail "no metainfo"
test -f "$p/share/doc/lanterly/copyright" || fail "no copyright file"
test -f "$p/share/doc/lanterly/changelog.Debian.gz" || fail "no changelog"
test -f "$p/share/man/man1/lanterly.1.gz" || fail "no manual page"
# Nothing of the build leaks in (tests, benchmarks, static libraries, headers).
unexpected=$(cd "$root" && find . -type f | grep -vE "^\.$prefix/(bin/lanterly|share/(applications|icons|metainfo|doc/lanterly|man/man1|lanterly/scripts)/)" || true)
[ -z "$unexpected" ] || fail "unexpected files: $unexpected"

# The packaged script is where the packaged program looks: the path compiled into it.
test -x "$root$scripts/send_debug.rb" || fail "no diagnostic script under $scripts"
# (Qt keeps string literals as UTF-16.)
strings -a -el "$p/bin/lanterly" | grep -xF "$scripts" >/dev/null \
  || fail "the program does not look in $scripts" # not -q: an early exit would end strings by SIGPIPE
echo "package-check: ok ($(basename "$deb"))"
