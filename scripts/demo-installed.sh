#!/usr/bin/env bash
# Gives the program's prefix a few demo catalogue programs at older versions,
# so that the upgrade tab has something to offer on the first run. Each is
# installed by its demo installer (demo/installers/), as a download from the
# catalogue would be: its files, icon, uninstall entry, Start Menu link, the
# user's settings it writes on its first run, and an uninstaller that leaves
# those settings behind. Run it after a build; the prefix and registry are
# the program's own (ORLENMARK_PREFIX, ORLENMARK_REGISTRY when set).
#
#   bash scripts/demo-installed.sh            # install the demo programs
#   bash scripts/demo-installed.sh --remove   # take them away again, leftovers too
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
program="${BUILD_DIR:-$here/build}/program"
installers="$here/demo/installers"
reg="$program/reg"
for tool in "$reg" "$program/shortcut"; do
  [ -x "$tool" ] || { echo "$tool is missing: build first (bash scripts/build.sh)" >&2; exit 1; }
done
export ORLENMARK_PREFIX=${ORLENMARK_PREFIX:-${XDG_DATA_HOME:-$HOME/.local/share}/orlenmark/prefix}
export ORLENMARK_PROGRAM_DIR="$program"
export ORLENMARK_USER_NAME=${ORLENMARK_USER_NAME:-$(id -un)}
uninstall='HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall'

# key | installer (the older version's, or the catalogue's own) | install folder
programs=(
  'LumenText|LumenText_setup_3.2.0.exe|Lumen Text Editor'
  'SwiftArchive|SwiftArchive_setup_5.9.2.exe|Swift Archive'
  'CloudNotes|CloudNotes_setup_7.5.0.exe|Cloud Notes'
  'HarborPlayer|HarborPlayer_setup_11.8.1.exe|Harbor Player'
  'PhotoAlbum|PhotoAlbum_setup_6.0.0.exe|Photo Album Pro'
  'PixelPainter|PixelPainter_setup.exe|Pixel Painter'
)

for line in "${programs[@]}"; do
  IFS='|' read -r key installer folder <<<"$line"
  if [ "${1:-}" = "--remove" ]; then
    # Its own uninstaller first, then whatever it leaves.
    uninstaller="$ORLENMARK_PREFIX/Program Files/$folder/uninst.exe"
    [ -f "$uninstaller" ] && sh "$uninstaller" || true
    "$reg" delete "$uninstall\\$key" /f /reg:32 >/dev/null 2>&1 || true
    rm -rf "$ORLENMARK_PREFIX/Program Files/$folder" \
      "$ORLENMARK_PREFIX/Users/$ORLENMARK_USER_NAME/AppData/Roaming/$key" \
      "$ORLENMARK_PREFIX/Users/$ORLENMARK_USER_NAME/AppData/Local/$key"
    echo "removed $key"
    continue
  fi
  "$installers/$installer" /S || { echo "the installer $installer failed" >&2; exit 1; }
  echo "installed $key ($installer)"
done
