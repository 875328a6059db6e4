#!/usr/bin/env bash
# Builds the programs for Windows x86_64 (build-windows/) with Debian's MinGW-w64 against the
# cross-built Qt 6 of the shared folder, and runs their tests under Wine.
#
#   scripts/windows.sh                the build, the tests under Wine, the CLI's output against
#                                     the Linux build's (build/cli/tirval-cli, where it is built)
#   scripts/windows.sh --package      also tirval-windows-x64.zip, a portable installation,
#                                     checked by running its tirval-cli.exe from a temp folder
#   scripts/windows.sh --screenshot   also the package, and its window under Wine on Xvfb
#                                     into docs/windows.png
#
# The Qt prefix comes from the tarball qt6-mingw64-*.tar.xz in the first of these folders that
# has one: $TIRVAL_WINDOWS_SHARED, the clone's sibling ../shared/windows (as in CI), then
# /work/shared/windows. It is unpacked once into build-windows/qt6-mingw64 (again when the
# tarball changes). Wine runs in a prefix of its own, build-windows/wine.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
build="$here/build-windows"
package=0 screenshot=0
for a in "$@"; do
    case "$a" in
    --package) package=1 ;;
    --screenshot) screenshot=1 package=1 ;;
    *)
        echo "usage: $0 [--package] [--screenshot]" >&2
        exit 2
        ;;
    esac
done

. "$here/scripts/build_env.sh"
install_missing cmake ninja-build file g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 wine wine64 \
    xvfb xauth imagemagick zip unzip
use_ccache "$here"

# The Qt prefix.
tarball=
for dir in "${TIRVAL_WINDOWS_SHARED:-}" "$(dirname "$here")/shared/windows" /work/shared/windows; do
    [ -n "$dir" ] || continue
    tarball="$(ls "$dir"/qt6-mingw64-*.tar.xz 2>/dev/null | tail -n 1)" || true
    [ -z "$tarball" ] || break
done
if [ -z "$tarball" ]; then
    echo "No qt6-mingw64-*.tar.xz in \$TIRVAL_WINDOWS_SHARED, ../shared/windows or /work/shared/windows" >&2
    exit 1
fi
qt="$build/qt6-mingw64"
stamp="$(stat -c '%n %s %Y' "$tarball")"
mkdir -p "$build"
if [ "$(cat "$qt/.unpacked" 2>/dev/null)" != "$stamp" ]; then
    echo "Unpacking $tarball"
    rm -rf "$qt"
    tar -xJf "$tarball" -C "$build"
    echo "$stamp" >"$qt/.unpacked"
fi

# Wine: its own prefix, no dialogs for Mono or Gecko, no debug chatter; the DLLs of Qt and of
# MinGW's runtime on its path.
mingw_dlls=(/usr/lib/gcc/x86_64-w64-mingw32/*-posix /usr/x86_64-w64-mingw32/lib)
windows_path() { local p="$1"; echo "Z:${p//\//\\}"; }
winepath="$(windows_path "$qt/bin")"
for d in "${mingw_dlls[@]}"; do winepath+=";$(windows_path "$d")"; done
export WINEPREFIX="$build/wine" WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
export WINEPATH="$winepath" QT_PLUGIN_PATH="$(windows_path "$qt/plugins")" QT_QPA_PLATFORM=offscreen
unset DISPLAY
[ -f "$WINEPREFIX/system.reg" ] || echo "Creating the Wine prefix"
# One wine server for the whole run, ended with it, and Wine's own background processes
# started here with no output: started by the first test program, they would hold its
# output pipe open, and CMake would wait for its end until its time-out.
wineserver -p 2>/dev/null || true # (one may be up from an earlier run)
trap 'wineserver -k 2>/dev/null || true' EXIT
wine wineboot -i >/dev/null 2>&1 </dev/null

# The build.
cmake -S "$here" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_TOOLCHAIN_FILE="$qt/lib/cmake/Qt6/qt.toolchain.cmake" \
    -DQT_CHAINLOAD_TOOLCHAIN_FILE="$qt/mingw-toolchain.cmake" -DCMAKE_PREFIX_PATH="$qt" \
    "${launcher[@]}" >/dev/null
jobs="${TIRVAL_JOBS:-$(($(nproc) < 8 ? $(nproc) : 8))}"
cmake --build "$build" -j"$jobs"
for exe in app/tirval.exe cli/tirval-cli.exe; do
    file "$build/$exe" | grep -q 'PE32+ executable' || {
        echo "$exe is not a PE32+ executable" >&2
        exit 1
    }
done

# The tests under Wine. Not built for Windows: the server tests, which drive curl, Python's
# ftplib and POSIX signals, and the link and demo tests, which need tirval-sim's
# pseudo-terminals. Left out under Wine, by name:
#   PduIndependent.*  its other codec is python-gammu, a Linux program, whose pipes Wine's
#                     QProcess cannot read
#   WindowTest.PrintingToAPdfFileGivesALandscapePage  Wine's fonts give Qt's PDF writer no
#                     font tables to embed, so its text is drawn as pictures
wine_cannot='^(PduIndependent\..*|WindowTest\.PrintingToAPdfFileGivesALandscapePage)$'
cd "$build"
result="$build/ctest.log"
if ! ctest --output-on-failure -j"$jobs" -E "$wine_cannot" >"$result" 2>&1; then
    grep -E '^(The following tests FAILED|[[:space:]]+[0-9]+ - .*\((Failed|Timeout|Not Run|SEGFAULT|Exception)\))' \
        "$result" || true
    # Under load Wine now and then fails to start a test's process (it ends at once with
    # no output): the failed ones run once more, one at a time, and that run decides.
    echo "Running the failed tests once more under Wine, one at a time" >&2
    result="$build/ctest-again.log"
    ctest --output-on-failure --rerun-failed >"$result" 2>&1 || true
    grep -E '^(The following tests FAILED|[[:space:]]+[0-9]+ - .*\((Failed|Timeout|Not Run|SEGFAULT|Exception)\))' \
        "$result" || true
fi
grep -E 'tests passed' "$result"
grep -q '100% tests passed' "$result" || {
    echo "Tests under Wine failed ($(basename "$result") in build-windows)" >&2
    exit 1
}
cd "$here"

# The CLI prints the same bytes as on Linux.
if [ -x "$here/build/cli/tirval-cli" ]; then
    device="$here/sim/images/panel_rev1.dev"
    "$here/build/cli/tirval-cli" image show "$device" >"$build/show-linux.txt"
    wine "$build/cli/tirval-cli.exe" image show "$device" >"$build/show-windows.txt"
    cmp "$build/show-linux.txt" "$build/show-windows.txt" || {
        echo "tirval-cli.exe image show differs from the Linux build's output" >&2
        exit 1
    }
    echo "tirval-cli.exe image show: the same bytes as the Linux build's"
else
    echo "No Linux build (build/cli/tirval-cli): the CLI's output is not compared"
fi

# The DLLs that a program or DLL imports, found in Qt's and MinGW's folders, and theirs in
# turn; those of Windows itself are in neither and are left out.
dll_folders=("$qt/bin" "${mingw_dlls[@]}")
declare -A needed=()
walk_imports() {
    local dll dir
    for dll in $(x86_64-w64-mingw32-objdump -p "$1" | sed -n 's/^[[:space:]]*DLL Name: //p'); do
        [ -z "${needed[${dll,,}]:-}" ] || continue
        for dir in "${dll_folders[@]}"; do
            if [ -f "$dir/$dll" ]; then
                needed[${dll,,}]="$dir/$dll"
                walk_imports "$dir/$dll"
                break
            fi
        done
    done
}

# The window under Wine on Xvfb, from the folder of tirval.exe given, with its program folder
# in a temp folder, on the DLLs of WINEPATH: fails unless it is still running after its start; with a second argument,
# a picture of the screen into that file once the window shows.
window_on_xvfb() {
    local exe="$1" shot="${2:-}" home
    home="$(mktemp -d)"
    mkdir "$home/Device" # as after a first write: the start lists it and shows no box
    xvfb-run -a -s "-screen 0 1280x800x24" env -u QT_QPA_PLATFORM TIRVAL_HOME="$home" bash -c '
        wine explorer /desktop=tirval,1280x800 "$1" >/dev/null 2>&1 &
        for i in $(seq 60); do
            sleep 1
            # The first page is up once the desktop shows more than a few colours.
            [ "$(import -window root -colors 256 png:- 2>/dev/null | identify -format %k -)" -gt 40 ] &&
                break
        done
        sleep 3
        [ -z "$2" ] || import -window root "$2"
        alive=0
        pgrep -x tirval.exe >/dev/null && alive=1
        wineserver -k
        [ "$alive" = 1 ]' _ "$exe" "$shot"
    rm -rf "$home"
}

if [ "$package" = 1 ]; then
    stage="$build/package"
    root="$stage/tirval"
    rm -rf "$stage"
    mkdir -p "$root/platforms" "$root/styles" "$root/translations" "$root/examples"
    cp "$build/app/tirval.exe" "$build/cli/tirval-cli.exe" "$root/"
    cp "$qt/plugins/platforms/qwindows.dll" "$root/platforms/"
    cp "$qt/plugins/styles/qwindowsvistastyle.dll" "$root/styles/"
    for f in "$root"/*.exe "$root"/platforms/*.dll "$root"/styles/*.dll; do walk_imports "$f"; done
    for dll in "${needed[@]}"; do cp "$dll" "$root/"; done
    cp "$qt"/translations/{qt,qtbase,qtserialport}_ru.qm "$root/translations/"
    cp "$here"/packaging/examples/*.ini "$root/examples/"
    # Qt looks for its plugins and translations here, not in a Qt installed elsewhere.
    printf '[Paths]\r\nPrefix = .\r\nPlugins = .\r\nTranslations = translations\r\n' >"$root/qt.conf"
    sed 's/$/\r/' "$here/packaging/windows/README.txt" >"$root/README.txt"
    zip="$build/tirval-windows-x64.zip"
    rm -f "$zip"
    (cd "$stage" && zip -qr9 "$zip" tirval)
    echo "$zip: $(du -h "$zip" | cut -f1), $(unzip -l "$zip" | tail -n 1 | awk '{print $2}') files"

    # Unpacked elsewhere it runs on its own DLLs alone.
    check="$(mktemp -d)"
    unzip -q "$zip" -d "$check"
    help="$(env -u WINEPATH -u QT_PLUGIN_PATH wine "$check/tirval/tirval-cli.exe" --help)"
    grep -q 'tirval-cli' <<<"$help" || {
        echo "tirval-cli.exe --help from the unpacked zip: $help" >&2
        exit 1
    }
    echo "The unpacked zip: tirval-cli.exe --help answers"
    shot=
    [ "$screenshot" = 0 ] || shot="$here/docs/windows.png"
    WINEPATH= QT_PLUGIN_PATH= window_on_xvfb "$check/tirval/tirval.exe" "$shot" || {
        echo "tirval.exe from the unpacked zip did not stay up" >&2
        exit 1
    }
    echo "The unpacked zip: tirval.exe starts${shot:+, its picture in docs/windows.png}"
    rm -rf "$check"
fi
