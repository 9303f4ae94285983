#!/usr/bin/env bash
# The real program: without a display it exits 1 with a message before Qt starts; under Xvfb, started from
# a home folder without Documents, it opens its window with the edition's title, takes the splash's and the
# home page's shapes, closes on a close request, and leaves the log lines of a first start and close once.
# usage: host_under_xvfb.sh HALDEN_CALDER X11_WINDOW TITLE OUTPUT_FOLDER USE_CLOUD_SERVICES(true|false)
#        ENABLE_EXPORT_TO_CLOUD(true|false)
set -u
source "$(dirname "$0")/xvfb.sh"
app=$1 tool=$2 title=$3 out=$4 cloud=$5 exportToCloud=${6:-false}
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
# A first start: a Downloads folder for the log, no Documents folder (the program creates it).
mkdir -p "$home/Downloads"
export HOME=$home XDG_CONFIG_HOME=$home/.config XDG_DATA_HOME=$home/.local/share XDG_CACHE_HOME=$home/.cache

for platform in "" xcb; do
    message=$(env -u DISPLAY -u WAYLAND_DISPLAY XDG_SESSION_TYPE= QT_QPA_PLATFORM=$platform "$app" 2>&1)
    rc=$?
    [ $rc -eq 1 ] || fail "no display, QT_QPA_PLATFORM='$platform': exit code $rc, expected 1"
    case $message in
    *"No display is available: no X display (DISPLAY is not set)"*) ;;
    *) fail "no display, QT_QPA_PLATFORM='$platform': message was: $message" ;;
    esac
done

cat > "$home/session.sh" <<'SESSION'
app=$1 tool=$2 title=$3 out=$4 cloud=$5
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
# Without --test-update: the application update check runs as it does for a user.
QT_QPA_PLATFORM=xcb "$app" &
pid=$!
find_window "$tool" "$title" $pid || exit $?
# Shapes: "x y width height min-width min-height max-width max-height". On the splash the window is no
# smaller than 430 x 670 but can be enlarged; after it the first home page is centred on the screen, or,
# in an edition with cloud services, the sign-in page has the fixed login window back, centred.
read -r x y width height minw minh maxw maxh <<< "$("$tool" shape "$window")"
[ "$width x $height, min $minw x $minh" = "430 x 670, min 430 x 670" ] && [ "${maxw:-0}" -gt 430 ] ||
    fail "splash window: $x $y $width $height $minw $minh $maxw $maxh"
# (X caps an unlimited maximum at 32767.)
expected="277 133 1366 814 1200 814 32767 32767"
[ "$cloud" = true ] && expected="745 205 430 670 430 670 430 670"
wait_for_shape "$tool" "$window" "$expected" ||
    fail "window after the splash on 1920 x 1080: $shape, expected $expected"
"$tool" grab "$window" "$out/host_window_xvfb.png" >/dev/null || echo "(no grab)"
kill -0 $pid 2>/dev/null || { echo "FAIL: the program ended by itself"; exit 1; }
# Closed as a window manager would, repeated up to ten times while the program runs (a second close while
# one is running does nothing).
for attempt in $(seq 10); do
    "$tool" close "$window"
    for i in $(seq 30); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done
    kill -0 $pid 2>/dev/null || break
done
if kill -0 $pid 2>/dev/null; then
    fail "the program did not end after its window was closed"
    # Where it hangs, for whoever reads the failure.
    command -v gdb >/dev/null && gdb -p $pid -batch -ex "thread apply all bt" 2>/dev/null | grep -E "^(#|Thread)" | head -80
    kill $pid
fi
wait $pid
rc=$?
[ $rc -eq 0 ] || fail "exit code $rc after the close, expected 0"
[ $failures -eq 0 ] && echo "window '$title' opened, took its shapes and closed"
exit $failures
SESSION
run_in_xvfb bash "$home/session.sh" "$app" "$tool" "$title" "$out" "$cloud" || failures=$((failures + 1))

# The log of a first start and close: each line of the start-up and of the close once, in this order.
cloudNotice=
[ "$cloud" = true ] && cloudNotice="WARNING: Cloud services are not configured (no $home/.config/halden-calder/cloud_options.json); sign-in and cloud storage are unavailable
"
# Without cloud options neither the update check nor the live recordings' first load reads the cloud;
# whichever comes first says so, once, and no error is logged for it.
cloudUnavailable="INFO: Cloud services are unavailable in this run: no application update checks and no cloud reads"
expected="INFO: Log file successfully created.
INFO: Application mode: Release
${cloudNotice}INFO: All device configurations have been loaded successfully.
DEBUG: Failed to read data privacy settings: [cloud_auth/permission-denied] No user is signed in
INFO: User unauthenticated
$cloudUnavailable
INFO: All devices disconnected successfully."
log=$(sed -E 's/^\[[0-9]{2}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2}\] //' "$home/Downloads/norvell_logs.txt" 2>&1)
[ "$log" = "$expected" ] || fail "log of a first start and close:
$log"
[ -d "$home/Documents" ] || fail "no Documents folder was created"
ls "$home"/Documents/*_localDatabase/*_localDatabase.sqlite3 >/dev/null 2>&1 ||
    fail "no local database under Documents"

if [ $failures -eq 0 ]; then echo "1 passed, 0 failed"; else echo "0 passed, 1 failed"; exit 1; fi
