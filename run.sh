#!/usr/bin/env bash
# Builds (installing what is missing) and starts the demo: the window in demo mode where
# there is a display, else the same demo in the console, step by step.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
"$here/scripts/setup.sh"
if [ -n "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ] && [ -x "$here/build/app/tirval" ]; then
    exec "$here/build/app/tirval" --demo "$@"
fi
echo "Дисплея нет (DISPLAY и WAYLAND_DISPLAY не заданы): демонстрация в консоли, tirval-cli demo"
exec "$here/build/cli/tirval-cli" demo
