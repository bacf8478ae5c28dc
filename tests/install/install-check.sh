#!/usr/bin/env bash
# Installs the build into an empty staging root, as a distribution package would, and checks
# what a desktop and a software centre read: the launcher entry, the icon, the metainfo, and the
# diagnostic script where the installed program looks for it.
#   install-check.sh <build dir> <install prefix> <compiled scripts dir> <app id>
set -euo pipefail
build=$1 prefix=$2 scripts=$3 app_id=$4

stage=$(mktemp -d)
trap 'rm -rf "$stage"' EXIT
DESTDIR="$stage" cmake --install "$build" >/dev/null

root="$stage$prefix"
test -x "$root/bin/lanterly"
desktop-file-validate "$root/share/applications/$app_id.desktop"
appstreamcli validate --no-net "$root/share/metainfo/$app_id.metainfo.xml" >/dev/null
test -s "$root/share/icons/hicolor/scalable/apps/$app_id.svg"
grep -q "^Icon=$app_id$" "$root/share/applications/$app_id.desktop"

# The program finds its script under the path compiled into it: that path must be where the
# installation puts the script.
script="$stage$scripts/send_debug.rb"
test -f "$script"
# (Qt keeps string literals as UTF-16.)
strings -a -el "$root/bin/lanterly" | grep -xF "$scripts" >/dev/null # not -q: an early exit would end strings by SIGPIPE

# The installed script writes its report and prints where.
export XDG_CACHE_HOME="$stage/cache"
report=$(ruby "$script" --qt-version test | tail -n 1)
test -s "$report"
grep -q '^Lanterly diagnostic report$' "$report"
echo "install-check: ok"
