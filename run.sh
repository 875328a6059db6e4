#!/usr/bin/env bash
# Builds (installing what is missing) and starts the programmer's window.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
"$here/scripts/setup.sh"
if [ -x "$here/build/app/tirval" ]; then
    exec "$here/build/app/tirval" "$@"
fi
exec "$here/build/cli/tirval-cli" --help
