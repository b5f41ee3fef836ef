#!/usr/bin/env bash
# Installs what is needed, builds, starts the local catalogue server and runs
# the program on the user's display. Arguments go to the program (for example
# -page=uninstall). The server stops when the program ends. It listens on
# CATALOGUE_PORT (8443 by default; 0 takes a free port).
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
build=${BUILD_DIR:-$here/build}
"$here/scripts/install-deps.sh"
BUILD_DIR=$build "$here/scripts/build.sh"
program="$build/program"
data="$build/catalogue-data"
mkdir -p "$data"
rm -f "$data/port"
# The server writes its address, CA file and API key into Orlenmark.ini. It
# sends each demo installer over about four seconds, so that the download's
# progress can be watched.
"$program/catalogue-server" --data "$data" --port "${CATALOGUE_PORT:-8443}" --port-file "$data/port" \
  --ini "$program/Orlenmark.ini" --installer-seconds 4 &
server=$!
trap 'kill "$server" 2>/dev/null || true; wait "$server" 2>/dev/null || true' EXIT
for _ in $(seq 100); do
  [ -s "$data/port" ] && break
  kill -0 "$server" 2>/dev/null || { echo "catalogue-server did not start" >&2; exit 1; }
  sleep 0.1
done
[ -s "$data/port" ] || { echo "catalogue-server did not start listening" >&2; exit 1; }
# The browser trusts the local server's certificate for its host, and its
# pages may call the program. The channel cookie's domain is the demo host,
# so that the catalogue's requests carry it.
port=$(cat "$data/port")
export ORLENMARK_COOKIE_DOMAIN=127.0.0.1
export ORLENMARK_ENGINE_TRUSTED_CERTIFICATE="$data/server.pem"
export ORLENMARK_ENGINE_TRUSTED_HOSTS=127.0.0.1
export ORLENMARK_CATALOGUE_ORIGINS="https://127.0.0.1:$port"
cd "$program"
"$program/Orlenmark.exe" "$@"
