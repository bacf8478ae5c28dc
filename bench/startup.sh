#!/bin/bash
# Start to a docked tray icon, and resident memory a while later: Lanterly against a bare Qt
# tray application (bench/bare_tray.cpp), side by side.
#
#   bench/startup.sh BUILD_DIR [RUNS] [SECONDS] [OTHER_BUILD_DIR]
#
# BUILD_DIR holds src/lanterly, bench/bare_tray and bench/dock_wait (configure with
# -DLANTERLY_BUILD_BENCH=ON). OTHER_BUILD_DIR, when given, holds another src/lanterly (say, a
# build of the main branch) measured in the same runs, so that two versions are compared side
# by side rather than against a figure taken at another time. Runs happen in turn, Lanterly
# (then the other Lanterly) then the bare app, RUNS times each (default 7); every figure is the
# median. Everything happens on a private X server (Xvfb) with openbox and a tray host
# (trayer), on a private session bus, with a configuration directory of its own whose stored
# bridge address is a closed loopback port: no run ever searches the network, and the user's
# keyring, settings and session are never touched. The private bus starts only what a desktop
# session would start for these apps (a keyring, the accessibility bus), never another service
# the machine has (a desktop portal). Needs Xvfb, openbox, trayer, xwininfo and
# dbus-run-session.
set -eu

if [[ -z "${LANTERLY_STARTUP_WORK:-}" ]]; then
    # Everything a run writes (settings, a keyring daemon the bus may start, caches) goes to a
    # directory of its own, set before the private bus starts so its services inherit it.
    LANTERLY_STARTUP_WORK=$(mktemp -d)
    export LANTERLY_STARTUP_WORK
    export XDG_CONFIG_HOME="$LANTERLY_STARTUP_WORK/config" XDG_DATA_HOME="$LANTERLY_STARTUP_WORK/data"
    export XDG_CACHE_HOME="$LANTERLY_STARTUP_WORK/cache" XDG_RUNTIME_DIR="$LANTERLY_STARTUP_WORK/run"
    mkdir -p "$XDG_CONFIG_HOME/Lanterly" "$XDG_DATA_HOME" "$XDG_CACHE_HOME" "$XDG_RUNTIME_DIR"
    chmod 700 "$XDG_RUNTIME_DIR"
    mkdir "$LANTERLY_STARTUP_WORK/services"
    for service in org.freedesktop.secrets org.a11y.Bus; do
        cp "/usr/share/dbus-1/services/$service.service" "$LANTERLY_STARTUP_WORK/services/"
    done
    cat >"$LANTERLY_STARTUP_WORK/bus.conf" <<EOF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <keep_umask/>
  <listen>unix:dir=$XDG_RUNTIME_DIR</listen>
  <auth>EXTERNAL</auth>
  <servicedir>$LANTERLY_STARTUP_WORK/services</servicedir>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
EOF
    status=0
    dbus-run-session --config-file="$LANTERLY_STARTUP_WORK/bus.conf" -- "$0" "$@" || status=$?
    rm -rf "$LANTERLY_STARTUP_WORK"
    exit $status
fi

build=$(cd "${1:?usage: startup.sh BUILD_DIR [RUNS] [SECONDS] [OTHER_BUILD_DIR]}" && pwd)
runs=${2:-7}
settle=${3:-60}
app="$build/src/lanterly"
bare="$build/bench/bare_tray"
dock_wait="$build/bench/dock_wait"
other=""
[[ -n ${4:-} ]] && other="$(cd "$4" && pwd)/src/lanterly"
for f in "$app" "$bare" "$dock_wait" ${other:+"$other"}; do
    [[ -x $f ]] || { echo "missing $f" >&2; exit 2; }
done

work=$LANTERLY_STARTUP_WORK
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    wait 2>/dev/null || true
}
trap cleanup EXIT

# A display number nobody uses: the X server picks it and tells, so two runs never share one.
# No reset when the last client leaves: a probe that came and went would fail the next client.
Xvfb -displayfd 3 -screen 0 1280x800x24 -nolisten tcp -noreset 3>"$work/display" >"$work/xvfb.log" 2>&1 &
pids+=($!)
for _ in $(seq 100); do [[ -s $work/display ]] && break; sleep 0.05; done
export DISPLAY=:$(tr -d '[:space:]' <"$work/display")
for _ in $(seq 100); do xwininfo -root >/dev/null 2>&1 && break; sleep 0.05; done
openbox >"$work/openbox.log" 2>&1 &
pids+=($!)
trayer --edge top --align right --widthtype request --height 24 >"$work/trayer.log" 2>&1 &
pids+=($!)
tray=""
for _ in $(seq 100); do
    # The tray host's panel window; docked icons are reparented into it.
    tray=$(xwininfo -root -tree 2>/dev/null | awk '/\("panel" "trayer"\)/ { print $1; exit }')
    [[ -n $tray ]] && break
    sleep 0.05
done
[[ -n $tray ]] || { echo "the tray host did not start" >&2; exit 1; }
sleep 0.5

# A closed loopback port: the stored address leads nowhere, so no discovery ever runs.
port=$(python3 -c 'import socket; s = socket.socket(); s.bind(("127.0.0.1", 0)); print(s.getsockname()[1]); s.close()')

# Milliseconds from launch to a window of class $2 inside the tray host; resident kB after
# $settle seconds. Prints "ms kB".
measure() {
    local cmd=$1 class=$2
    # Each run starts as on a day after the first: the welcome window was seen.
    printf '{"bridgeIP":"127.0.0.1:%s","hasSeenWelcomeScreen":true}\n' "$port" \
        >"$XDG_CONFIG_HOME/Lanterly/preferences.json"
    # dock_wait starts the command, times it to the docked icon, then stays its parent.
    : >"$work/dock"
    "$dock_wait" "$tray" "$class" "$cmd" >>"$work/dock" 2>>"$work/run.log" &
    local waiter=$! ms="" pid=""
    while [[ ! -s $work/dock ]] && kill -0 "$waiter" 2>/dev/null; do sleep 0.02; done
    read -r ms pid <"$work/dock" || true
    [[ -n $ms ]] || { echo "no docked icon for $cmd" >&2; wait "$waiter" || true; return 1; }
    sleep "$settle"
    local rss
    rss=$(awk '/^VmRSS:/ { print $2 }' "/proc/$pid/status")
    kill "$pid"
    wait "$waiter" 2>/dev/null || true
    # The icon must have left the tray before the next run looks for one.
    for _ in $(seq 200); do
        xwininfo -id "$tray" -tree 2>/dev/null | grep -q "(\"$class\"" || break
        sleep 0.01
    done
    echo "$ms $rss"
}

median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }

: >"$work/app" ; : >"$work/bare" ; : >"$work/other"
measure "$app" lanterly >/dev/null   # warm-up: file caches, font cache
[[ -z $other ]] || measure "$other" lanterly >/dev/null
# The stored address must have been taken: a search for bridges is never what is measured.
if grep -q "detectBridge" "$work/run.log" || ! grep -q "127.0.0.1:$port" "$work/run.log"; then
    echo "Lanterly did not take the stored loopback address; stopping" >&2
    exit 1
fi
measure "$bare" bare_tray >/dev/null
for i in $(seq "$runs"); do
    measure "$app" lanterly >>"$work/app"
    [[ -z $other ]] || measure "$other" lanterly >>"$work/other"
    measure "$bare" bare_tray >>"$work/bare"
done

app_ms=$(cut -d' ' -f1 "$work/app" | median)
bare_ms=$(cut -d' ' -f1 "$work/bare" | median)
app_kb=$(cut -d' ' -f2 "$work/app" | median)
bare_kb=$(cut -d' ' -f2 "$work/bare" | median)
echo "start to docked icon (median of $runs): Lanterly $app_ms ms, bare tray $bare_ms ms," \
     "ratio $(awk -v a="$app_ms" -v b="$bare_ms" 'BEGIN { printf "%.2f", a / b }')"
echo "resident memory after ${settle} s (median): Lanterly $((app_kb / 1024)) MB, bare tray" \
     "$((bare_kb / 1024)) MB, ratio $(awk -v a="$app_kb" -v b="$bare_kb" 'BEGIN { printf "%.2f", a / b }')"
echo "each run (ms kB): Lanterly: $(tr '\n' ' ' <"$work/app")| bare: $(tr '\n' ' ' <"$work/bare")"
if [[ -n $other ]]; then
    other_ms=$(cut -d' ' -f1 "$work/other" | median)
    other_kb=$(cut -d' ' -f2 "$work/other" | median)
    echo "other Lanterly ($other), same runs: $other_ms ms, ratio" \
         "$(awk -v a="$other_ms" -v b="$bare_ms" 'BEGIN { printf "%.2f", a / b }'); $((other_kb / 1024)) MB," \
         "ratio $(awk -v a="$other_kb" -v b="$bare_kb" 'BEGIN { printf "%.2f", a / b }')"
    echo "each run (ms kB): other Lanterly: $(tr '\n' ' ' <"$work/other")"
fi
