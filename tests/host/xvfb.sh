# Sourced by the host tests: run_in_xvfb COMMAND... runs the command against an Xvfb server of its own
# (1920 x 1080) and returns its exit code. The server picks a free display itself (-displayfd), so tests
# running in parallel never share one, as the guesses of concurrent `xvfb-run -a` could.
run_in_xvfb() {
    local dir
    dir=$(mktemp -d)
    Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$dir/display" >"$dir/xvfb.log" 2>&1 &
    local server=$!
    for i in $(seq 200); do
        [ -s "$dir/display" ] && break
        kill -0 $server 2>/dev/null || break
        sleep 0.1
    done
    local display
    display=$(head -n 1 "$dir/display")
    if [ -z "$display" ]; then
        echo "FAIL: Xvfb did not start: $(cat "$dir/xvfb.log")"
        kill $server 2>/dev/null
        wait $server 2>/dev/null
        rm -rf "$dir"
        return 1
    fi
    DISPLAY=:$display "$@"
    local rc=$?
    kill $server 2>/dev/null
    wait $server 2>/dev/null
    rm -rf "$dir"
    return $rc
}
