# Sourced by the host tests: run_in_xvfb COMMAND... runs the command against an Xvfb server of its own
# (1920 x 1080) and returns its exit code. Concurrent `xvfb-run -a` can hand two tests one display, and a
# server that takes the number of one still closing can lose its socket to the closing one's clean-up:
# each server here takes a random number from a wide range, and another when that one is taken. The
# server says it accepts connections with SIGUSR1 (sent to its parent when it inherits the signal
# ignored); its socket file exists before that, and a client that connects then is refused.
run_in_xvfb() {
    local dir server= display ready
    dir=$(mktemp -d)
    trap 'ready=1' USR1
    for attempt in 1 2 3 4 5; do
        display=$((1000 + (RANDOM * 32768 + RANDOM) % 30000))
        ready=
        (trap '' USR1; exec Xvfb ":$display" -screen 0 1920x1080x24 -nolisten tcp) >"$dir/xvfb.log" 2>&1 &
        server=$!
        for i in $(seq 300); do
            [ -n "$ready" ] && break
            kill -0 $server 2>/dev/null || break
            sleep 0.1
        done
        [ -n "$ready" ] && kill -0 $server 2>/dev/null && break
        kill $server 2>/dev/null
        wait $server 2>/dev/null
        server=
    done
    if [ -z "$server" ]; then
        trap - USR1
        echo "FAIL: Xvfb did not start: $(cat "$dir/xvfb.log")"
        rm -rf "$dir"
        return 1
    fi
    # The server signals again after each reset (its last client gone).
    trap : USR1
    DISPLAY=:$display "$@"
    local rc=$?
    kill $server 2>/dev/null
    wait $server 2>/dev/null
    trap - USR1
    rm -rf "$dir"
    return $rc
}
