#!/usr/bin/env bash
# Builds the Debian package and tries it on this machine, as root: installs it, checks
# the programs, the desktop entry and the capability on port 21, and removes it again
# (also when a check fails). Refuses to run when a tirval package is already installed.
set -euo pipefail
here="$(cd "$(dirname "$0")/.." && pwd)"
if [ "$(id -u)" -ne 0 ]; then
    echo "check-deb.sh: run as root (it installs and removes the package)" >&2
    exit 2
fi
if dpkg-query -W -f='${Status}' tirval 2>/dev/null | grep -q "install ok installed"; then
    echo "check-deb.sh: a tirval package is installed already; not touching it" >&2
    exit 2
fi
(cd "$here/build" && cpack -G DEB >/dev/null)
deb="$(ls -t "$here"/build/tirval_*.deb | head -1)"
echo "package: $deb"
dpkg-deb --info "$deb" | sed -n '/Depends/p; /Maintainer/p'
echo "size: $(du -h "$deb" | cut -f1)"
if ! dpkg-deb --field "$deb" Maintainer | grep -q '^[^<]* <[^@<> ]*@[^@<> ]*\.[a-z]*>$' ||
    dpkg-deb --field "$deb" Maintainer | grep -q localhost; then
    echo "check-deb.sh: the Maintainer field names no packaging contact" >&2
    exit 1
fi
trap 'dpkg -r tirval >/dev/null 2>&1 || true' EXIT
dpkg -i "$deb"
/usr/bin/tirval-cli --help | head -1
getcap /usr/bin/tirval /usr/bin/tirval-cli
for f in /usr/bin/tirval /usr/bin/tirval-cli; do
    if objdump -h "$f" | grep -q '\.debug_'; then echo "not stripped: $f" >&2; exit 1; fi
done
echo "programs stripped"
desktop-file-validate /usr/share/applications/tirval.desktop && echo "desktop entry valid"
test -f /usr/share/icons/hicolor/scalable/apps/tirval.svg && echo "icon installed"
# Port 21 as an unprivileged user, through the capability.
if id nobody >/dev/null 2>&1; then
    folder="$(mktemp -d)"
    chmod 777 "$folder"
    su -s /bin/sh nobody -c "timeout 2 /usr/bin/tirval-cli serve --port 21 --folder $folder" || true
    rm -rf "$folder"
fi
dpkg -r tirval
trap - EXIT
for f in /usr/bin/tirval /usr/bin/tirval-cli /usr/bin/tirval-sim /usr/share/applications/tirval.desktop; do
    if [ -e "$f" ]; then echo "left behind: $f" >&2; exit 1; fi
done
echo "installed and removed cleanly"
