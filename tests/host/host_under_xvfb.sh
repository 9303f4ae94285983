#!/usr/bin/env bash
# The real program: without a display it exits 1 with a message before Qt starts; under Xvfb it opens its
# window with the edition's title and stays up until it is ended.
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
# Let the start-up settle (the splash routes after 2 s), then grab the window.
sleep 4
"$tool" grab "$window" "$out/host_window_xvfb.png" || echo "(no grab)"
kill -0 $pid 2>/dev/null || { echo "FAIL: the program ended by itself"; exit 1; }
# Without a window manager, Xvfb's close requests are not reliably delivered to the window; the close
# path itself (hide, close steps, exit 0) is tested offscreen, so here the program is just ended.
kill $pid
wait $pid
echo "window '$title' opened and shown"
SESSION
xvfb-run -a -s '-screen 0 1920x1080x24' bash "$home/session.sh" "$app" "$tool" "$title" "$out" || failures=$((failures + 1))

if [ $failures -eq 0 ]; then echo "1 passed, 0 failed"; else echo "0 passed, 1 failed"; exit 1; fi
