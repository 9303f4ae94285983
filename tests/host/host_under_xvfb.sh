#!/usr/bin/env bash
# The real program: without a display it exits 1 with a message before Qt starts; under Xvfb it opens its
# window with the edition's title, which a window manager's close request ends with exit code 0.
# usage: host_under_xvfb.sh HALDEN_CALDER X11_WINDOW TITLE OUTPUT_FOLDER
set -u
app=$1 tool=$2 title=$3 out=$4
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

home=$(mktemp -d)
trap 'rm -rf "$home"' EXIT
mkdir -p "$home/Downloads" "$home/Documents"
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
app=$1 tool=$2 title=$3 out=$4
QT_QPA_PLATFORM=xcb "$app" --test-update &
pid=$!
window=$("$tool" find "$title" 30) || { echo "FAIL: no window titled '$title'"; kill $pid; exit 1; }
sleep 0.5
"$tool" grab "$window" "$out/host_window_xvfb.png" || echo "(no grab)"
"$tool" close "$window" || { echo "FAIL: close request not sent"; kill $pid; exit 1; }
for _ in $(seq 100); do kill -0 $pid 2>/dev/null || break; sleep 0.1; done
if kill -0 $pid 2>/dev/null; then echo "FAIL: still running after the close"; kill $pid; exit 1; fi
wait $pid
rc=$?
[ $rc -eq 0 ] || { echo "FAIL: exit code $rc after the close, expected 0"; exit 1; }
echo "window '$title' opened, closed, exit code 0"
SESSION
xvfb-run -a -s '-screen 0 1920x1080x24' bash "$home/session.sh" "$app" "$tool" "$title" "$out" || failures=$((failures + 1))

if [ $failures -eq 0 ]; then echo "1 passed, 0 failed"; else echo "0 passed, 1 failed"; exit 1; fi
