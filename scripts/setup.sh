#!/usr/bin/env bash
# Installs the Debian packages the build needs (only those missing), then configures
# and builds into build/. Run by run.sh and test.sh. qt6-5compat-dev brings the
# headers of Qt 5 Compatibility (it provides the virtual libqt6core5compat6-dev).
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
. "$here/scripts/build_env.sh"
packages=(cmake ninja-build g++ pkg-config
          qt6-base-dev qt6-serialport-dev qt6-multimedia-dev qcoro-qt6-dev qt6-5compat-dev
          qt6-translations-l10n libfontconfig-dev libgtest-dev libgmock-dev python3 python3-gammu
          fonts-dejavu-core xvfb xauth binutils clang-format libasio-dev
          desktop-file-utils imagemagick ccache)

install_missing "${packages[@]}"
use_ccache "$here"
cmake -S "$here" -B "$here/build" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "${launcher[@]}" >/dev/null
cmake --build "$here/build" -j"$(nproc)"
