# What the build scripts share; sourced by them.

# True when the Debian package $1 is installed, or, for a virtual package, when an
# installed package provides it (dpkg-query never counts a virtual package as installed).
package_installed() {
    dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed" && return 0
    dpkg-query -W -f='${Status}|${Provides}\n' 2>/dev/null |
        grep "^install ok installed|" | cut -d'|' -f2 | tr ',' '\n' |
        sed 's/ *(.*//; s/^ *//' | grep -qxF "$1"
}

# Installs those of the Debian packages named that are not installed yet; asks the
# package registry only then. Without root and without sudo it names what to install and
# fails; with nothing missing it needs neither.
install_missing() {
    local missing=() p sudo=
    for p in "$@"; do
        package_installed "$p" || missing+=("$p")
    done
    [ "${#missing[@]}" -gt 0 ] || return 0
    if [ "$(id -u)" -ne 0 ]; then
        if ! command -v sudo >/dev/null; then
            echo "Не установлены пакеты: ${missing[*]}" >&2
            echo "Установите их от имени root: apt-get install ${missing[*]}" >&2
            return 1
        fi
        sudo=sudo
    fi
    echo "Installing: ${missing[*]}"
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
