# Shared by the scripts beside it: installs what is missing and builds.
# Sourced, not run.

POMADUX_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)

# What building and running need on a fresh Debian 12 or 13. FreeSans has
# the symbols the lists show for control characters in file names; the
# translations put Qt's own texts into German; the SVG plugins draw the
# window's icon; the Wayland plugin runs the window natively there.
POMADUX_BUILD_PACKAGES=(g++ cmake ninja-build qt6-base-dev libicu-dev fonts-dejavu-core
                        fonts-freefont-ttf qt6-translations-l10n libqt6svg6 qt6-wayland)
# Qt's SVG plugins came with libqt6svg6 on Debian 12 and have a package of
# their own from Debian 13 on.
if [ "$(. /etc/os-release && echo "${VERSION_ID%%.*}")" != 12 ]; then
    POMADUX_BUILD_PACKAGES+=(qt6-svg-plugins)
fi

# What the sanitizer build and the fuzz target need besides: the release's
# clang (14 on Debian 12, 19 on 13) and the runtime of that version, which
# libclang-rt-dev names on both.
POMADUX_SANITIZER_PACKAGES=(clang libclang-rt-dev)

as_root() {
    if [ "$(id -u)" -eq 0 ]; then
        "$@"
    elif command -v sudo >/dev/null; then
        sudo "$@"
    else
        echo "Installing packages needs root, or sudo." >&2
        return 1
    fi
}

# need_packages PACKAGE...: installs the packages that are not installed yet.
need_packages() {
    local installed missing=() package
    # One query for all: the start command asks on every start.
    # dpkg-query fails when it has never heard of one of them; that one is
    # simply missing.
    installed=$({ dpkg-query -W -f='${Package} ${db:Status-Status}\n' "$@" 2>/dev/null || true; } \
        | awk '$2 == "installed" { print $1 }')
    for package in "$@"; do
        grep -qxF -- "$package" <<<"$installed" || missing+=("$package")
    done
    [ ${#missing[@]} -eq 0 ] && return 0
    echo "Installing ${missing[*]} ..."
    as_root apt-get update -qq
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends \
        "${missing[@]}"
}

# configure_pomadux BUILD_DIR BUILD_TYPE [CMAKE_ARGS...]
# Ninja: with nothing changed, a build checks its targets in a few
# milliseconds. A build directory made earlier keeps its generator.
configure_pomadux() {
    local build_dir=$1 build_type=$2 generator=()
    shift 2
    [ -f "$build_dir/CMakeCache.txt" ] || generator=(-G Ninja)
    cmake -S "$POMADUX_ROOT" -B "$build_dir" "${generator[@]}" -DCMAKE_BUILD_TYPE="$build_type" \
        "$@" >/dev/null
}

# build_pomadux BUILD_DIR BUILD_TYPE [CMAKE_ARGS...]: everything, tests and
# benchmarks included.
build_pomadux() {
    configure_pomadux "$@"
    cmake --build "$1" --parallel "$(nproc)"
}

# build_sanitized BUILD_DIR [CMAKE_ARGS...]: everything built by clang with
# AddressSanitizer and UndefinedBehaviorSanitizer, plus the fuzz target.
build_sanitized() {
    local build_dir=$1
    shift
    CC=clang CXX=clang++ build_pomadux "$build_dir" Debug \
        -DCMAKE_CXX_FLAGS="-fsanitize=address,undefined,fuzzer-no-link -fno-sanitize-recover=all -fno-omit-frame-pointer" \
        -DPOMADUX_FUZZ=ON "$@"
}
