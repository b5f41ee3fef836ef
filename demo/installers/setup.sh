#!/bin/sh
# The demo catalogue's installer. Every installer under /installers/ is this
# script under another name: the name says which program and which version
# ("<Key>_setup.exe" the catalogue's version, "<Key>_setup_<version>.exe" an
# older one, ".msi" a package that MsiExec.exe runs). It installs a small
# program into "C:\Program Files\<folder>" of the prefix, registers its
# uninstall key with the program folder's `reg` (as a 32-bit installer does,
# in the 32-bit view, where scripts/demo-installed.sh puts the older ones),
# puts a link named after the catalogue name into the Start Menu through the
# program folder's `shortcut`, leaves its first-run helper running and ends
# with 0.
#
# The prefix and the program folder come from the environment the program
# gives the programs it starts (ORLENMARK_PREFIX, ORLENMARK_USER_NAME,
# ORLENMARK_PROGRAM_DIR).
set -u

# key|display name|catalogue name|install folder|main file|catalogue version|publisher|size (KB)
programs='LumenText|Lumen Text Editor|墨光文本编辑器|Lumen Text Editor|lumentext.exe|3.2.1|Lumen Labs|8806
SwiftArchive|Swift Archive|迅捷压缩|Swift Archive|swiftarc.exe|6.1.0|Swift Tools|4512
PixelPainter|Pixel Painter|像素画板|Pixel Painter|pixelpaint.exe|2.4.0|Pixel Works|23040
CloudNotes|Cloud Notes|云端笔记|Cloud Notes|cloudnotes.exe|8.0.3|Cloud Notes Inc.|61440
HarborPlayer|Harbor Player|港湾影音|Harbor Player|harbor.exe|12.0.0|Harbor Media|35840
QuickPDF|Quick PDF Reader|快读PDF|Quick PDF Reader|quickpdf.exe|4.5.2|Quick Docs|15360
OfficeLite|Office Lite|轻办公|Office Lite|officelite.exe|2026.1|Lite Office Co.|102400
NetMeter|Net Meter|网速精灵|Net Meter|netmeter.exe|1.9.0|Meter Soft|2048
StarChess|Star Chess|星空象棋|Star Chess|starchess.exe|5.0.1|Star Games|30720
EchoChat|Echo Chat|回声聊天|Echo Chat|echochat.exe|3.3.3|Echo Network|81920
DiskLens|Disk Lens|磁盘透镜|Disk Lens|disklens.exe|0.9.8|Lens Utilities|3072
PhotoAlbum|Photo Album Pro|相册大师|Photo Album Pro|photoalbum.exe|7.2.0|Album Studio|51200'

fail() {
  echo "setup: $*" >&2
  exit 1
}

: "${ORLENMARK_PREFIX:?setup: ORLENMARK_PREFIX is not set}"
user=${ORLENMARK_USER_NAME:-$(id -un)}
tools=${ORLENMARK_PROGRAM_DIR:-}
reg="$tools/reg"
[ -x "$reg" ] || fail "no reg command in the program folder ($tools)"

name=$(basename "$0")
stem=${name%.*}
kind=${name##*.}
key=${stem%%_setup*}
line=$(printf '%s\n' "$programs" | awk -F'|' -v k="$key" '$1 == k')
[ -n "$line" ] || fail "unknown program $key"
IFS='|' read -r key display title folder main version publisher size <<EOF_LINE
$line
EOF_LINE
case "$stem" in
  *_setup_*) version=${stem##*_setup_} ;;
esac

root="$ORLENMARK_PREFIX/Program Files/$folder"
win_root="C:\\Program Files\\$folder"
uninstall_key="HKLM\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\$key"
appdata="$ORLENMARK_PREFIX/Users/$user/AppData"

mkdir -p "$root" || fail "cannot make $root"
# The program: a small script that shows its name and version.
cat > "$root/$main" <<EOF_MAIN || fail "cannot write $main"
#!/bin/sh
echo "$display $version"
EOF_MAIN
printf '%s\n' "$display $version" > "$root/readme.txt"
# The uninstaller removes the program and its key; what the program keeps in
# the user's application-data folders stays behind.
cat > "$root/uninst.exe" <<EOF_UNINSTALL || fail "cannot write the uninstaller"
#!/bin/sh
"\$ORLENMARK_PROGRAM_DIR/reg" delete "$uninstall_key" /f /reg:32 >/dev/null 2>&1
rm -rf "\$ORLENMARK_PREFIX/ProgramData/Microsoft/Windows/Start Menu/Programs/$title"
rm -rf "\$ORLENMARK_PREFIX/Program Files/$folder"
exit 0
EOF_UNINSTALL

# What the program writes on its first run: settings and a cache.
mkdir -p "$appdata/Roaming/$key" "$appdata/Local/$key/cache"
printf '[general]\nversion=%s\n' "$version" > "$appdata/Roaming/$key/settings.ini"
printf 'recent files\n' > "$appdata/Local/$key/cache/recent.dat"

add() {
  "$reg" add "$uninstall_key" /v "$1" /t "$2" /d "$3" /f /reg:32 >/dev/null || fail "reg add $1 failed"
}
add DisplayName REG_SZ "$display"
add DisplayVersion REG_SZ "$version"
add Publisher REG_SZ "$publisher"
add InstallLocation REG_SZ "$win_root"
add DisplayIcon REG_SZ "$win_root\\$main"
add EstimatedSize REG_DWORD "$size"
add InstallDate REG_SZ "$(date +%Y%m%d)"
if [ "$kind" = msi ]; then
  # A Windows Installer product: MsiExec.exe /X<code> removes it.
  add UninstallString REG_SZ "MsiExec.exe /X$key"
  add WindowsInstaller REG_DWORD 1
  "$reg" add "HKLM\\SOFTWARE\\Classes\\Installer\\Products\\$(printf '%s' "$key" | md5sum | cut -c1-32 | tr a-f A-F)" \
    /v ProductName /t REG_SZ /d "$display" /f >/dev/null || fail "cannot register the product"
else
  add UninstallString REG_SZ "\"$win_root\\uninst.exe\""
fi

# The Start Menu shortcut, through the program folder's shortcut command.
if [ -x "$tools/shortcut" ]; then
  "$tools/shortcut" "C:\\ProgramData\\Microsoft\\Windows\\Start Menu\\Programs\\$title\\$title.lnk" "$win_root\\$main" ||
    fail "cannot write the shortcut"
fi

# The first-run helper outlives the installer for a moment.
(sleep 3) >/dev/null 2>&1 &
exit 0
