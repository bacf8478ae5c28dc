#!/usr/bin/env bash
# Runs a command inside a throw-away mDNS world: a network namespace of its own whose only
# interface is loopback (multicast switched on, so the mDNS daemon accepts it), a private
# D-Bus system bus, an avahi-daemon restricted to lo, and optionally a published "_hue._tcp"
# service. Nothing leaves the namespace. Everything is torn down on exit, also on failure.
#
#   mdns-namespace.sh WORKDIR SERVICE_NAME ADDRESSES -- COMMAND [ARGS...]
#
# WORKDIR      an empty directory of the caller's own (bus socket, configs, daemon logs)
# SERVICE_NAME name of the "_hue._tcp" service to publish; "" publishes none
# ADDRESSES    comma-separated addresses of the service's host, e.g. "127.0.0.1" or
#              "fd00::1,127.0.0.1"
# COMMAND runs with DBUS_SYSTEM_BUS_ADDRESS set to the private bus; its exit status is ours.
# Exit status 77: namespaces cannot be made here (not root, or not permitted).
set -uo pipefail

SKIP=77

die() {
    echo "mdns-namespace: $*" >&2
    exit 1
}

# Waits up to 10 s for a line matching $2 in file $1.
wait_for_line() {
    local i
    for i in $(seq 100); do
        grep -q -- "$2" "$1" 2>/dev/null && return 0
        sleep 0.1
    done
    return 1
}

inside() {
    local work=$1 name=$2 addresses=$3
    shift 4 # the three arguments and "--"
    local pids=()
    # shellcheck disable=SC2317 # called through the trap
    cleanup_inside() {
        local p
        for p in "${pids[@]}"; do kill "$p" 2>/dev/null; done
        for p in "${pids[@]}"; do wait "$p" 2>/dev/null; done
    }
    trap cleanup_inside EXIT
    trap 'exit 143' TERM INT

    # The daemon keeps its pid file and socket in /run/avahi-daemon; this mount namespace gets
    # a /run of its own so that they never meet the machine's.
    mount -t tmpfs -o mode=0755 lanterly-test-run /run || die "cannot mount a private /run"
    mkdir -p /run/avahi-daemon

    cat >"$work/bus.conf" <<EOF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>system</type>
  <listen>unix:path=$work/bus.sock</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow user="*"/>
    <allow own="*"/>
    <allow send_destination="*"/>
    <allow receive_sender="*"/>
  </policy>
</busconfig>
EOF
    cat >"$work/avahi.conf" <<EOF
[server]
use-ipv4=yes
use-ipv6=no
allow-interfaces=lo
enable-dbus=yes
[wide-area]
enable-wide-area=no
[publish]
publish-hinfo=no
publish-workstation=no
EOF

    dbus-daemon --config-file="$work/bus.conf" --nofork --nopidfile >"$work/dbus.log" 2>&1 &
    pids+=($!)
    local i
    for i in $(seq 100); do
        [ -S "$work/bus.sock" ] && break
        sleep 0.1
    done
    [ -S "$work/bus.sock" ] || die "the private bus did not start: $(cat "$work/dbus.log")"
    export DBUS_SYSTEM_BUS_ADDRESS="unix:path=$work/bus.sock"

    avahi-daemon -f "$work/avahi.conf" --no-drop-root --no-chroot --no-rlimits --no-proc-title \
        >"$work/avahi.log" 2>&1 &
    pids+=($!)
    wait_for_line "$work/avahi.log" "Server startup complete" \
        || die "avahi-daemon did not start: $(cat "$work/avahi.log")"

    if [ -n "$name" ]; then
        # All records at once: each waits out its own probing for conflicts.
        local host="lanterly-bridge-$$.local" n=0 a logs=()
        IFS=, read -r -a list <<<"$addresses"
        for a in "${list[@]}"; do
            n=$((n + 1))
            avahi-publish -a -R "$host" "$a" >"$work/publish-address-$n.log" 2>&1 &
            pids+=($!)
            logs+=("$work/publish-address-$n.log")
        done
        avahi-publish -s -H "$host" "$name" _hue._tcp 443 >"$work/publish-service.log" 2>&1 &
        pids+=($!)
        logs+=("$work/publish-service.log")
        for a in "${logs[@]}"; do
            wait_for_line "$a" "Established" || die "cannot publish: $(cat "$a")"
        done
    fi

    # In the background, so that a TERM reaches the trap at once.
    "$@" &
    pids=("$!" "${pids[@]}")
    wait "${pids[0]}"
}

if [ "${1:-}" = "--inside" ]; then
    shift
    inside "$@"
    exit $?
fi

[ $# -ge 5 ] && [ "$4" = "--" ] || die "usage: $0 WORKDIR SERVICE_NAME ADDRESSES -- COMMAND [ARGS...]"
[ "$(id -u)" -eq 0 ] || { echo "mdns-namespace: needs root to make a network namespace" >&2; exit $SKIP; }
for tool in ip unshare dbus-daemon avahi-daemon avahi-publish; do
    command -v "$tool" >/dev/null || { echo "mdns-namespace: $tool is not installed" >&2; exit $SKIP; }
done

ns="lanterly-test-$$-$RANDOM"
# shellcheck disable=SC2317 # called through the trap
cleanup() {
    local p
    if [ -e "/run/netns/$ns" ]; then
        # Whatever still runs in the namespace (a killed inner script leaves its daemons).
        for p in $(ip netns pids "$ns" 2>/dev/null); do kill "$p" 2>/dev/null; done
        sleep 0.2
        for p in $(ip netns pids "$ns" 2>/dev/null); do kill -KILL "$p" 2>/dev/null; done
        ip netns del "$ns"
    fi
}
trap cleanup EXIT
trap 'exit 143' TERM INT

if ! ip netns add "$ns" 2>"$1/netns.err"; then
    echo "mdns-namespace: cannot make a network namespace: $(cat "$1/netns.err")" >&2
    exit $SKIP
fi
ip netns exec "$ns" ip link set lo up || die "cannot bring lo up"
ip netns exec "$ns" ip link set lo multicast on || die "cannot switch multicast on for lo"

ip netns exec "$ns" unshare --mount --propagation private "$0" --inside "$@" &
wait $!
exit $?
