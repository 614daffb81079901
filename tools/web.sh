#!/usr/bin/env bash
# The browser build in one command: installs what it needs (Debian's emscripten; Chromium only
# for the browser test), fetches and checks SQLite's amalgamation, builds build/web/hordetown.html
# and serves it on http://127.0.0.1:8080/hordetown.html until stopped.
# Usage: tools/web.sh [--lan] [--port N] [--no-serve]
#   --lan       serve on every network interface, so a phone on the same network can play
#   --no-serve  build only
set -euo pipefail
cd "$(dirname "$0")/.."
bind=127.0.0.1
port=8080
serve=1
while [[ $# -gt 0 ]]; do
  case "$1" in
    --lan) bind=0.0.0.0 ;;
    --port) port="$2"; shift ;;
    --no-serve) serve=0 ;;
    *) echo "web.sh: unknown option $1 (use --lan, --port N, --no-serve)" >&2; exit 2 ;;
  esac
  shift
done
HORDETOWN_WEB_DEPS=1 bash tools/install-deps.sh
bash tools/web-deps.sh
export NODE_PATH=/usr/share/nodejs
cmake --preset web >/dev/null
cmake --build --preset web -j "$(nproc 2>/dev/null || echo 2)" --target hordetown
[[ $serve == 1 ]] || exit 0
if [[ $bind == 0.0.0.0 ]]; then
  echo "Serving on every interface, port $port: open http://<this machine's address>:$port/hordetown.html"
else
  echo "Open http://127.0.0.1:$port/hordetown.html (Ctrl-C stops)"
fi
exec python3 -m http.server --bind "$bind" --directory build/web "$port"
