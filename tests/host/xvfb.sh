# Sourced by the host tests: run_in_xvfb COMMAND... runs the command against an Xvfb server of its own
# (1920 x 1080) and returns its exit code. Concurrent `xvfb-run -a` can hand two tests one display, and a
# server that takes the number of one still closing can lose its socket to the closing one's clean-up:
# each server here takes a random number from a wide range, and another when that one is taken. The
# server writes its number to the file behind -displayfd once it accepts connections (its socket file
# exists before that, and a client that connects then is refused); unlike the SIGUSR1 it can send its
# parent, that cannot come from an earlier server still resetting as it ends. A display that refuses the
# test's clients after that is a failure of the test, never a reason to try another server.
run_in_xvfb() {
    run_on_new_xvfb "$@"
}

run_on_new_xvfb() {
    local dir server= display
    dir=$(mktemp -d)
    for attempt in 1 2 3 4 5; do
        display=$((1000 + (RANDOM * 32768 + RANDOM) % 30000))
        : > "$dir/ready"
        Xvfb ":$display" -screen 0 1920x1080x24 -nolisten tcp -displayfd 3 3>"$dir/ready" \
            >"$dir/xvfb.log" 2>&1 &
        server=$!
        for i in $(seq 300); do
            [ -s "$dir/ready" ] && break
            kill -0 $server 2>/dev/null || break
            sleep 0.1
        done
        [ -s "$dir/ready" ] && kill -0 $server 2>/dev/null && break
        end_xvfb $server
        server=
    done
    if [ -z "$server" ]; then
        echo "FAIL: Xvfb did not start: $(cat "$dir/xvfb.log")"
        rm -rf "$dir"
        return 1
    fi
    DISPLAY=:$display "$@"
    local rc=$?
    if [ $rc -ne 0 ]; then
        # For whoever reads the failure: the server's state and what it said.
        kill -0 $server 2>/dev/null && echo "(Xvfb :$display still runs)" || echo "(Xvfb :$display has ended)"
        sed 's/^/(Xvfb) /' "$dir/xvfb.log" | tail -20
    fi
    end_xvfb $server
    rm -rf "$dir"
    return $rc
}

# In a session under run_in_xvfb: sets `window` to the id of the program's window of that title once it
# shows (up to a limit that only catches a hang) and returns 0. Otherwise ends the program and returns 1
# with a failure, which says so when the window tool reached no X display (the server, not the program).
# usage: find_window TOOL TITLE PID
find_window() {
    local tool=$1 title=$2 pid=$3 found
    window=$("$tool" find "$title" 60)
    found=$?
    [ $found -eq 0 ] && return 0
    if [ $found -eq 3 ]; then
        echo "FAIL: the display $DISPLAY refused the window tool, though its server was ready"
    else
        echo "FAIL: no window titled '$title'"
    fi
    kill $pid
    wait $pid
    return 1
}

# In a session under run_in_xvfb: waits (up to a limit that only catches a hang) until the window's shape,
# "x y width height min-width min-height max-width max-height" as the window tool gives it, is the
# expected one, and sets `shape` to the last one read. usage: wait_for_shape TOOL WINDOW EXPECTED
wait_for_shape() {
    local tool=$1 window=$2 expected=$3
    for i in $(seq 600); do
        shape=$("$tool" shape "$window")
        [ "$shape" = "$expected" ] && return 0
        sleep 0.1
    done
    return 1
}
# The sessions are scripts of their own.
export -f find_window wait_for_shape

# Ends the server and returns once it is gone.
end_xvfb() {
    kill $1 2>/dev/null
    while kill -0 $1 2>/dev/null; do
        wait $1 2>/dev/null
    done
}
