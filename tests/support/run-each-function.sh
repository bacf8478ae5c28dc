#!/usr/bin/env bash
# Runs every Qt Test function of every test registered with ctest on its own, each in a fresh
# process, with the command line, environment and working directory ctest gives that test.
# A function that passes only after another one has left state behind fails here.
#
#   tests/support/run-each-function.sh [-j JOBS] [-r RERUNS] [-t SECONDS] [-R REGEX] [BUILD_DIR]
#
# -j JOBS     functions run at once (default 2)
# -r RERUNS   a failing function is run this many more times, to tell a steady failure from a
#             flaky one (default 3)
# -t SECONDS  time limit for one function (default 300)
# -R REGEX    only tests whose ctest name matches (as `ctest -R`)
# BUILD_DIR   default: build
# Tests that are not Qt Test binaries (no `-functions` list) are left out and named.
# Prints one line per failing function and exits 1 when any failed; logs go to
# BUILD_DIR/run-each-function/.
set -uo pipefail

jobs=2
reruns=3
limit=300
regex=""
while getopts "j:r:t:R:" opt; do
    case "$opt" in
    j) jobs=$OPTARG ;;
    r) reruns=$OPTARG ;;
    t) limit=$OPTARG ;;
    R) regex=$OPTARG ;;
    *) exit 2 ;;
    esac
done
shift $((OPTIND - 1))
build=$(cd "${1:-build}" && pwd) || exit 2

out="$build/run-each-function"
rm -rf "$out"
mkdir -p "$out/logs"

# ctest -N -V prints, per test: "N: Test command: ...", "N: Working Directory: ...",
# "N: Environment variables: " followed by "N:  NAME=VALUE" lines, then "  Test  #N: name".
# One file per test: line 1 the name, line 2 the working directory, line 3 the command, then
# the environment.
ctest_args=(--test-dir "$build" -N -V)
[ -n "$regex" ] && ctest_args+=(-R "$regex")
ctest "${ctest_args[@]}" | awk -v dir="$out" '
    match($0, /^[0-9]+: Test command: /) {
        n = substr($0, 1, index($0, ":") - 1)
        cmd[n] = substr($0, RLENGTH + 1)
        next
    }
    match($0, /^[0-9]+: Working Directory: /) {
        n = substr($0, 1, index($0, ":") - 1)
        wd[n] = substr($0, RLENGTH + 1)
        next
    }
    match($0, /^[0-9]+:  [A-Za-z_][A-Za-z0-9_]*=/) {
        n = substr($0, 1, index($0, ":") - 1)
        env[n] = env[n] substr($0, length(n) + 4) "\n"
        next
    }
    match($0, /^ *Test +#[0-9]+: /) {
        s = $0
        sub(/^ *Test +#/, "", s)
        n = substr(s, 1, index(s, ":") - 1)
        name = substr(s, index(s, ":") + 2)
        f = dir "/test." n
        printf "%s\n%s\n%s\n%s", name, wd[n], cmd[n], env[n] > f
        close(f)
    }
'

# run_one TESTFILE FUNCTION LOG: runs one function as ctest would run its test.
run_one() {
    local file=$1 fn=$2 log=$3
    local wd cmd
    local -a envs=()
    wd=$(sed -n 2p "$file")
    cmd=$(sed -n 3p "$file")
    mapfile -t envs < <(tail -n +4 "$file")
    (
        cd "${wd:-$build}" || exit 1
        # ctest quotes arguments with double quotes; eval undoes that.
        eval "exec env ${envs[*]@Q} timeout -k 10 $limit $cmd \"\$fn\""
    ) > "$log" 2>&1
}
export -f run_one
export build limit

# The list of work: "TESTFILE<TAB>FUNCTION" lines.
: > "$out/work"
for file in "$out"/test.*; do
    [ -e "$file" ] || continue
    name=$(sed -n 1p "$file")
    program=$(sed -n 3p "$file")
    program=${program%% *}
    program=${program//\"/}
    # Only a compiled test is asked for its functions: a script would simply run.
    if [ "$(head -c 4 "$program" 2>/dev/null | tr -d '\0')" != $'\x7fELF' ] \
        || ! run_one "$file" -functions "$out/logs/$name.functions" \
        || ! grep -q '()$' "$out/logs/$name.functions"; then
        echo "not a Qt Test binary, left out: $name"
        continue
    fi
    sed -n 's/()$//p' "$out/logs/$name.functions" | while read -r fn; do
        printf '%s\t%s\n' "$file" "$fn"
    done >> "$out/work"
done
echo "$(wc -l < "$out/work") functions in $(ls "$out"/test.* 2>/dev/null | wc -l) tests, $jobs at a time"

# Each function once; failures are collected in "$out/failed".
: > "$out/failed"
export out
tr '\t' '\n' < "$out/work" | xargs -d '\n' -n 2 -P "$jobs" bash -c '
    file=$1 fn=$2
    name=$(sed -n 1p "$file")
    log="$out/logs/$name.$fn.log"
    if ! run_one "$file" "$fn" "$log"; then
        printf "%s\t%s\n" "$file" "$fn" >> "$out/failed"
    fi
' _

status=0
while IFS=$'\t' read -r file fn; do
    name=$(sed -n 1p "$file")
    passes=0
    for i in $(seq 1 "$reruns"); do
        run_one "$file" "$fn" "$out/logs/$name.$fn.rerun$i.log" && passes=$((passes + 1))
    done
    if [ "$passes" -eq 0 ]; then
        echo "FAIL   $name $fn (failed alone, and $reruns of $reruns reruns)"
    else
        echo "FLAKY  $name $fn (failed alone, passed $passes of $reruns reruns)"
    fi
    echo "       log: $out/logs/$name.$fn.log"
    status=1
done < <(sort "$out/failed")
[ "$status" -eq 0 ] && echo "every function passed alone"
exit "$status"
