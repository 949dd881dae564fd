# Shared by the share benchmarks beside it: the runs on one folder of a
# share, each on a fresh mount. The caller defines mount_share and
# unmount_share, and sets bin (the benchmark programs, beside the program
# in ../window/app) and CACHE_SECONDS
# (how long the share keeps what a listing brought). Sourced, not run.
#
# RUNS (5 unless set) is the number of runs of each figure. Where
# BENCH_BEFORE names the benchmark programs of another build (an earlier
# commit's build-release/benchmarks), its window runs too, alternating run
# by run with this one, on the same mounts and beside the same floors, and
# its figures are printed under "before_".

# Runs a command on a fresh mount and prefixes what it prints with NAME.
on_fresh_mount() {
    local name=$1
    shift
    mount_share
    "$@" | sed "s/^/$name /"
    unmount_share
}

# Runs a command and prints "ms=" and how long it took.
time_ms() {
    local start end
    start=$(date +%s%N)
    "$@" >/dev/null
    end=$(date +%s%N)
    echo "ms=$(((end - start) / 1000000))"
}
# Prints "ms=" and what the command prints.
as_ms() {
    echo "ms=$("$@")"
}

# measure_share MOUNTED_FOLDER SERVER_FOLDER TITLE: five runs of each
# figure, then their medians and ranges under TITLE. MOUNTED_FOLDER is a
# folder directly in the mount point, SERVER_FOLDER the same on the server.
measure_share() {
    local mounted=$1 server=$2 title=$3 results kind
    local mountpoint folder wait=$((CACHE_SECONDS + 1))
    mountpoint=$(dirname "$mounted")
    folder=$(basename "$mounted")
    results=$(mktemp)
    local kinds=(opened at_once start) programs=("" "$bin") program prefix
    [ -z "${BENCH_BEFORE:-}" ] || programs=("before_" "$BENCH_BEFORE" "" "$bin")
    for _ in $(seq "${RUNS:-5}"); do
        for ((p = 0; p < ${#programs[@]}; p += 2)); do
            prefix=${programs[p]}
            program=${programs[p + 1]}
            rm -f "$server/index.html" # each run writes the page anew
            on_fresh_mount "${prefix}opened" "$program/bench_window" --no-floors --go-after "$wait" \
                "$mountpoint" "$folder"
            on_fresh_mount "${prefix}at_once" "$program/bench_window" --no-floors "$mountpoint" "$folder"
            on_fresh_mount "${prefix}start" "$program/bench_window" --no-floors --go-after "$wait" "$mounted"
        done
        on_fresh_mount command time_ms "$bin/../window/app/pomadux" --write "$mounted" \
            --headline "Dateien" --all
        on_fresh_mount ls_l time_ms ls -l "$mounted"
        # The page Go wrote, copied onto the share and synced, as Go writes
        # it: what writing alone costs there.
        on_fresh_mount write_page time_ms dd if="$server/index.html" of="$mounted/.page-copy" \
            bs=1M conv=fsync status=none
        rm -f "$server/.page-copy"
        if [ "$(ls "$server" | wc -l)" -le "${FLOORS_UP_TO:-1000000}" ]; then
            on_fresh_mount stat_each as_ms "$bin/bench_publish" --stat-each "$mounted" "$server"
            on_fresh_mount stat_48 as_ms "$bin/bench_publish" --stat-parallel "$mounted" "$server"
        fi
    done >"$results"
    echo "== $title"
    [ -z "${BENCH_BEFORE:-}" ] || kinds+=(before_opened before_at_once before_start)
    for kind in "${kinds[@]}" command ls_l write_page stat_each stat_48; do
        grep -q "^$kind " "$results" || continue
        echo "-- $kind"
        grep "^$kind " "$results" | cut -d' ' -f2- | "$POMADUX_ROOT/benchmarks/summarize"
    done
    rm -f "$results"
}
