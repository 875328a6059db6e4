# What the build scripts share; sourced by them.

# Installs those of the Debian packages named that are not installed yet.
install_missing() {
    local missing=() p sudo=
    for p in "$@"; do
        dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" ||
            missing+=("$p")
    done
    [ "${#missing[@]}" -gt 0 ] || return 0
    echo "Installing: ${missing[*]}"
    [ "$(id -u)" -eq 0 ] || sudo=sudo
    $sudo env DEBIAN_FRONTEND=noninteractive apt-get update -qq
    $sudo env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
}

# Sets launcher to cmake's option for ccache where it is installed, so that builds of any
# clone share its cache: paths count from the clone's folder (the argument), and the folder
# a compiler runs in does not count. Empty without ccache.
use_ccache() {
    launcher=()
    if command -v ccache >/dev/null; then
        launcher=(-DCMAKE_CXX_COMPILER_LAUNCHER=ccache)
        export CCACHE_BASEDIR="$1" CCACHE_NOHASHDIR=1
    fi
}
