#!/usr/bin/env bash
# Gives the program's prefix a few demo catalogue programs at older versions,
# so that the upgrade tab has something to offer on the first run: each gets
# its uninstall entry (through `reg`), a stand-in main file and a Start Menu
# link (through `shortcut`). Run it after a build; the prefix and registry
# are the program's own (ORLENMARK_PREFIX, ORLENMARK_REGISTRY when set).
#
#   bash scripts/demo-installed.sh            # install the demo programs
#   bash scripts/demo-installed.sh --remove   # take them away again
set -euo pipefail
here=$(cd "$(dirname "$0")/.." && pwd)
program="${BUILD_DIR:-$here/build}/program"
reg="$program/reg"
shortcut="$program/shortcut"
for tool in "$reg" "$shortcut"; do
  [ -x "$tool" ] || { echo "$tool is missing: build first (bash scripts/build.sh)" >&2; exit 1; }
done
prefix=${ORLENMARK_PREFIX:-${XDG_DATA_HOME:-$HOME/.local/share}/orlenmark/prefix}
uninstall='HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Uninstall'
start_menu='C:\ProgramData\Microsoft\Windows\Start Menu\Programs'

# key | display name | installed version | folder | main file | catalogue name (the link's name)
programs=(
  'LumenText|Lumen Text Editor|3.2.0|Lumen Text Editor|lumentext.exe|墨光文本编辑器'
  'SwiftArchive|Swift Archive|5.9.2|Swift Archive|swiftarc.exe|迅捷压缩'
  'CloudNotes|Cloud Notes|7.5.0|Cloud Notes|cloudnotes.exe|云端笔记'
  'HarborPlayer|Harbor Player|11.8.1|Harbor Player|harbor.exe|港湾影音'
  'PhotoAlbum|Photo Album Pro|6.0.0|Photo Album Pro|photoalbum.exe|相册大师'
  'PixelPainter|Pixel Painter|2.4.0|Pixel Painter|pixelpaint.exe|像素画板'
)

for line in "${programs[@]}"; do
  IFS='|' read -r key name version folder main title <<<"$line"
  location="C:\\Program Files (x86)\\$folder"
  host_folder="$prefix/Program Files (x86)/$folder"
  if [ "${1:-}" = "--remove" ]; then
    "$reg" delete "$uninstall\\$key" /f /reg:32 >/dev/null 2>&1 || true
    rm -rf "$host_folder" "$prefix/ProgramData/Microsoft/Windows/Start Menu/Programs/$title"
    continue
  fi
  mkdir -p "$host_folder"
  printf '#!/bin/sh\necho "%s %s"\n' "$name" "$version" >"$host_folder/$main"
  chmod +x "$host_folder/$main"
  "$reg" add "$uninstall\\$key" /v DisplayName /d "$name" /f /reg:32 >/dev/null
  "$reg" add "$uninstall\\$key" /v DisplayVersion /d "$version" /f /reg:32 >/dev/null
  "$reg" add "$uninstall\\$key" /v Publisher /d "Orlenmark demo" /f /reg:32 >/dev/null
  "$reg" add "$uninstall\\$key" /v InstallLocation /d "$location" /f /reg:32 >/dev/null
  "$reg" add "$uninstall\\$key" /v DisplayIcon /d "$location\\$main,0" /f /reg:32 >/dev/null
  "$reg" add "$uninstall\\$key" /v UninstallString /d "$location\\uninst.exe" /f /reg:32 >/dev/null
  "$shortcut" "$start_menu\\$title\\$title.lnk" "$location\\$main"
  echo "installed $name $version"
done
