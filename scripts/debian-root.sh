# Shared by the scripts beside it: a fresh Debian of a given release in a
# folder, and commands run inside it. Sourced, not run; needs root.
#
# A release is made once per run with debootstrap (minbase, from the
# machine's own package source, which serves every release) into a
# pristine folder; every "fresh Debian" after that is a copy of it, taken
# in seconds. Downloaded packages go to one cache that every copy of that
# release shares.

# The Debian mirror this machine installs its release from: the address
# given for the release itself (not for its security updates), in the
# deb822 sources or in sources.list, where options may come before it.
debian_mirror() {
    local release mirror
    release=$(host_release)
    mirror=$(cat /etc/apt/sources.list.d/*.sources 2>/dev/null | awk -v release="$release" '
        BEGIN { RS = "" }
        {
            uri = ""; found = 0
            n = split($0, lines, "\n")
            for (i = 1; i <= n; i++) {
                if (lines[i] ~ /^URIs:/) { split(lines[i], words, /[ \t]+/); uri = words[2] }
                if (lines[i] ~ /^Suites:/) {
                    m = split(lines[i], words, /[ \t]+/)
                    for (j = 2; j <= m; j++) if (words[j] == release) found = 1
                }
            }
            if (found && uri != "") { print uri; exit }
        }')
    [ -n "$mirror" ] || mirror=$(cat /etc/apt/sources.list /etc/apt/sources.list.d/*.list 2>/dev/null \
        | awk -v release="$release" '
            $1 == "deb" {
                i = 2
                if ($i ~ /^\[/) { while (i <= NF && $i !~ /\]$/) i++; i++ }
                if ($(i + 1) == release) { print $i; exit }
            }')
    [ -n "$mirror" ] || { echo "No Debian mirror for $release found in /etc/apt." >&2; return 1; }
    echo "$mirror"
}

# The codename of the release this machine runs.
host_release() {
    . /etc/os-release
    echo "$VERSION_CODENAME"
}

# The other of the two releases Pomadux is made for.
other_release() {
    [ "$(host_release)" = trixie ] && echo bookworm || echo trixie
}

# Its version number, for people.
release_number() {
    case $1 in
    bookworm) echo 12 ;;
    trixie) echo 13 ;;
    *) echo "$1" ;;
    esac
}

# fresh_debian RELEASE WORK_DIR: prints the path of a new fresh Debian
# RELEASE below WORK_DIR (made there once, then copied).
fresh_debian() {
    local release=$1 work=$2 pristine="$2/pristine-$1" copy
    if [ ! -d "$pristine" ]; then
        debootstrap --variant=minbase "$release" "$pristine.part" "$(debian_mirror)" \
            >"$work/debootstrap-$release.log" 2>&1 \
            || { tail -20 "$work/debootstrap-$release.log" >&2; return 1; }
        mv "$pristine.part" "$pristine"
        mkdir -p "$work/apt-cache-$release"
    fi
    copy=$(mktemp -d "$work/debian-$release-XXXXXX")
    chmod 755 "$copy" # apt inside downloads as its own user
    cp -a "$pristine/." "$copy/"
    echo "$copy"
}

# in_debian ROOT ENV SCRIPT [ARGS...]: runs the bash SCRIPT as root inside
# ROOT, with the machine's devices, a /proc, /sys, /run and /tmp of its own
# and a clean environment, as on a fresh machine (nothing of ours, such as
# QT_QPA_PLATFORM from the tests, reaches it), but for ENV, a list of
# NAME=VALUE words. Mounts and processes live in namespaces of their own
# and vanish with them.
in_debian() {
    local root=$1 environment=$2 script=$3 release
    shift 3
    release=$(. "$root/etc/os-release" && echo "$VERSION_CODENAME")
    cp /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null || true
    unshare --mount --pid --fork bash -euo pipefail -c '
        root=$1 cache=$2 environment=$3 script=$4
        shift 4
        mount --rbind /dev "$root/dev"
        mount -t proc proc "$root/proc"
        mount -t sysfs sysfs "$root/sys"
        mount -t tmpfs tmpfs "$root/run"
        mount -t tmpfs tmpfs "$root/tmp"
        chmod 1777 "$root/tmp"
        [ -d "$cache" ] && mount --bind "$cache" "$root/var/cache/apt/archives"
        # shellcheck disable=SC2086 # words of their own
        env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 TERM=dumb $environment \
            chroot "$root" /bin/bash -euo pipefail -c "$script" in-debian "$@"
    ' in-debian "$root" "$(dirname "$root")/apt-cache-$release" "$environment" "$script" "$@"
}

# install_and_start DEB RELEASE WORK_DIR: installs the package, made for
# RELEASE, on a fresh Debian RELEASE, the way a user does (apt-get install
# ./pomadux_*.deb), and starts pomadux under Xvfb until its window shows.
install_and_start() {
    local deb=$1 release=$2 work=$3 root
    root=$(fresh_debian "$release" "$work")
    cp "$deb" "$root/root/"
    in_debian "$root" "" '
        export DEBIAN_FRONTEND=noninteractive
        quietly() { "$@" >/tmp/apt.log 2>&1 || { cat /tmp/apt.log; exit 1; }; }
        quietly apt-get update
        echo "Installing the package ..."
        quietly apt-get install -y "./root/$1"
        quietly apt-get install -y --no-install-recommends xvfb xdotool x11-utils
        command -v pomadux
        export DISPLAY=:77
        Xvfb :77 -screen 0 1024x768x24 >/tmp/xvfb.log 2>&1 &
        for attempt in $(seq 100); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.2; done
        pomadux >/tmp/pomadux.log 2>&1 &
        if timeout 60 xdotool search --sync --onlyvisible --name "^Pomadux " getwindowname; then
            echo "The window shows."
        else
            echo "No window:"; cat /tmp/xvfb.log /tmp/pomadux.log; xwininfo -root -tree; exit 1
        fi
    ' "$(basename "$deb")"
    rm -rf --one-file-system "$root"
}
