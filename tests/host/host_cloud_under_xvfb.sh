#!/usr/bin/env bash
# The real program of an edition with cloud services, under Xvfb, with its cloud options pointing at the
# cloud stand-in running as a process of its own: nobody signed in gives the sign-in page (the fixed
# login window); a user who stayed signed in with stayLoggedIn true gives the home page (the enlarged
# window); with stayLoggedIn false the sign-in page, and the kept sign-in is gone from the account client;
# with stayLoggedIn true but the cloud out of reach the sign-in page, and at the next start, the cloud
# back, the home page.
# usage: host_cloud_under_xvfb.sh HALDEN_CALDER X11_WINDOW CLOUD_STAND_IN TITLE OUTPUT_FOLDER USE_CLOUD(true|false)
set -u
source "$(dirname "$0")/xvfb.sh"
app=$1 tool=$2 standIn=$3 title=$4 out=$5 cloud=$6
if [ "$cloud" != true ]; then
    echo "no edition of this build has cloud services"
    exit 77
fi
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

sessionScript=$(mktemp)
trap 'rm -f "$sessionScript"' EXIT
cat > "$sessionScript" <<'SESSION'
app=$1 tool=$2 title=$3 grab=$4 expected=$5
QT_QPA_PLATFORM=xcb "$app" --test-update &
pid=$!
find_window "$tool" "$title" $pid || exit $?
failures=0
wait_for_shape "$tool" "$window" "$expected" || {
    echo "FAIL: window after the splash: $shape, expected $expected"
    failures=1
}
"$tool" grab "$window" "$grab" >/dev/null || echo "(no grab)"
# Closed as a window manager would, repeated while the program runs (a second close does nothing).
for attempt in $(seq 10); do
    "$tool" close "$window"
    for i in $(seq 30); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done
    kill -0 $pid 2>/dev/null || break
done
if kill -0 $pid 2>/dev/null; then
    echo "FAIL: the program did not end after its window was closed"
    # Where it hangs, for whoever reads the failure.
    command -v gdb >/dev/null && gdb -p $pid -batch -ex "thread apply all bt" 2>/dev/null | grep -E "^(#|Thread)" | head -80
    kill $pid
    failures=1
fi
wait $pid || { echo "FAIL: exit code $? after the close"; failures=1; }
exit $failures
SESSION

# (X caps an unlimited maximum at 32767.)
signInWindow="745 205 430 670 430 670 430 670"
homeWindow="277 133 1366 814 1200 814 32767 32767"

# One start of the program in the home folder, expecting a window and a log line; the log is emptied
# first. usage: run_session HOME NAME EXPECTED_WINDOW LOG_LINE
run_session() {
    local home=$1 name=$2 expected=$3 logLine=$4
    rm -f "$home/Downloads/norvell_logs.txt"
    # No keyring answers here: the sign-in is kept in the configuration folder's files.
    run_in_xvfb env HOME="$home" XDG_CONFIG_HOME="$home/.config" XDG_DATA_HOME="$home/.local/share" \
        XDG_CACHE_HOME="$home/.cache" DBUS_SESSION_BUS_ADDRESS="unix:path=$home/no-bus" \
        bash "$sessionScript" "$app" "$tool" "$title" "$out/host_cloud_xvfb_$name.png" "$expected"
    local rc=$?
    local log
    log=$(cat "$home/Downloads/norvell_logs.txt" 2>&1)
    [ $rc -eq 0 ] || fail "$name: see above; the program's log:
$log"
    case $log in
    *"$logLine"*) ;;
    *) fail "$name: no line '$logLine' in the log:
$log" ;;
    esac
}

# Starts the stand-in for the home folder's configuration with the arguments, in standInPid; on failure
# says so for the case, removes the home folder and returns 1.
# usage: start_stand_in HOME NAME ARGUMENTS...
start_stand_in() {
    local home=$1 name=$2
    shift 2
    "$standIn" "$home/.config/halden-calder" "$@" > "$home/stand_in.out" 2>&1 &
    standInPid=$!
    for i in $(seq 100); do grep -q '^ready ' "$home/stand_in.out" && break; sleep 0.1; done
    grep -q '^ready ' "$home/stand_in.out" && return 0
    fail "$name: the stand-in did not start: $(cat "$home/stand_in.out")"
    kill $standInPid 2>/dev/null
    rm -rf "$home"
    return 1
}

# case: stand-in arguments, expected window, expected log line, png name
run_case() {
    local name=$1 expected=$2 logLine=$3
    shift 3
    local home
    home=$(mktemp -d)
    mkdir -p "$home/Downloads"
    local config=$home/.config/halden-calder
    start_stand_in "$home" "$name" "$@" || return
    run_session "$home" "$name" "$expected" "$logLine"
    if [ "$name" = stayed-signed-in-false ] && [ -e "$config/cloud_session.json" ]; then
        fail "$name: the account client still keeps the sign-in"
    fi
    kill $standInPid 2>/dev/null
    wait $standInPid 2>/dev/null
    rm -rf "$home"
    echo "$name: done"
}

# A user who stayed signed in starts once while the cloud is out of reach (the sign-in page, the error
# logged) and again when it is back: the kept sign-in opens the home page.
run_unreachable_case() {
    local home
    home=$(mktemp -d)
    mkdir -p "$home/Downloads"
    local config=$home/.config/halden-calder down=$home/stand_in_down
    HC_STAND_IN_DOWN_FILE=$down start_stand_in "$home" unreachable ada@example.com first-Secret-9 true || return
    touch "$down"
    for i in $(seq 100); do grep -q '^down$' "$home/stand_in.out" && break; sleep 0.1; done
    run_session "$home" store-unreachable "$signInWindow" \
        "ERROR: Error while fetching user during authentication: Exception: Failed to read login settings: "
    [ -e "$config/cloud_session.json" ] && [ -e "$config/cloud_refresh_token" ] ||
        fail "store-unreachable: the kept sign-in is gone"
    rm -f "$down"
    for i in $(seq 100); do grep -q '^up$' "$home/stand_in.out" && break; sleep 0.1; done
    grep -q '^up$' "$home/stand_in.out" || fail "unreachable: the stand-in did not listen again"
    run_session "$home" store-back "$homeWindow" "INFO: User authenticated"
    kill $standInPid 2>/dev/null
    wait $standInPid 2>/dev/null
    rm -rf "$home"
    echo "store-unreachable, then back: done"
}

run_case nobody-signed-in "$signInWindow" "INFO: User unauthenticated"
run_case stayed-signed-in "$homeWindow" "INFO: User authenticated" ada@example.com first-Secret-9 true
run_case stayed-signed-in-false "$signInWindow" "INFO: User unauthenticated" ada@example.com first-Secret-9 false
run_unreachable_case

if [ $failures -eq 0 ]; then echo "1 passed, 0 failed"; else echo "0 passed, 1 failed"; exit 1; fi
