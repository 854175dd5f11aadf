#!/usr/bin/env bash
# The installed desktop integration: installs the build into a scratch root
# inside the build tree (prefix /usr, as the package does), then checks the
# desktop entry and the AppStream metadata with their validators, that the
# entry's program and icon resolve to installed files, that each icon size
# holds a drawing of that size, and that the newest release in the metadata
# is the project's version; and that the licence is installed as Debian's
# machine-readable copyright file with the text of LICENSE.
# Usage: desktop.sh BUILD_DIR VERSION
# Exits 77 (skipped) when a validator is missing.
set -euo pipefail
build=$1
version=$2
root="$build/desktop-root"
source_dir=$(dirname "$(dirname "$(realpath "$0")")")

fail() { echo "FAIL: $*"; exit 1; }
for tool in desktop-file-validate appstreamcli; do
  command -v "$tool" >/dev/null || { echo "SKIP: $tool is not installed"; exit 77; }
done

rm -rf "$root"
DESTDIR="$root" cmake --install "$build" --prefix /usr >/dev/null
share="$root/usr/share"

desktop="$share/applications/lumivex.desktop"
[ -f "$desktop" ] || fail "no desktop entry"
desktop-file-validate "$desktop" || fail "desktop-file-validate"
echo "ok: desktop-file-validate"

metainfo=$(ls "$share"/metainfo/*.metainfo.xml)
[ "$(echo "$metainfo" | wc -l)" -eq 1 ] || fail "expected one metainfo file, found: $metainfo"
appstreamcli validate --no-net "$metainfo" || fail "appstreamcli validate"
echo "ok: appstreamcli validate --no-net"

key() { sed -n "s/^$1=//p" "$desktop"; }
# Exec hands the program the one file to open, and names the installed program.
[ "$(key Exec)" = "lumivex %f" ] || fail "Exec is '$(key Exec)'"
[ -x "$root/usr/bin/lumivex" ] || fail "no installed program"
[ "$(key Name)" = Lumivex ] || fail "Name"
key 'Comment\[ja\]' | LC_ALL=C.UTF-8 grep -qP '[\p{Han}\p{Hiragana}\p{Katakana}]' || fail "Comment[ja] is not Japanese"
[ -n "$(key Comment)" ] || fail "no Comment"
[ "$(key Categories)" = "Graphics;2DGraphics;" ] || fail "Categories"
mime_types="image/bmp;image/jpeg;image/png;image/gif;image/tiff;image/webp;image/heic;image/heif;image/avif;"
[ "$(key MimeType)" = "$mime_types" ] || fail "MimeType is '$(key MimeType)'"
echo "ok: entry keys"

# The icon the entry names, at every size, each file that size.
icon=$(key Icon)
png_size() { # width x height from the PNG header
  local w h
  w=$(od -An -tu1 -j16 -N4 "$1" | awk '{print $1 * 16777216 + $2 * 65536 + $3 * 256 + $4}')
  h=$(od -An -tu1 -j20 -N4 "$1" | awk '{print $1 * 16777216 + $2 * 65536 + $3 * 256 + $4}')
  echo "${w}x${h}"
}
for size in 16 32 48 64 128 256; do
  file="$share/icons/hicolor/${size}x${size}/apps/$icon.png"
  [ -f "$file" ] || fail "no $size px icon"
  [ "$(png_size "$file")" = "${size}x${size}" ] || fail "$file is $(png_size "$file")"
done
grep -q '<svg' "$share/icons/hicolor/scalable/apps/$icon.svg" || fail "no scalable icon"
echo "ok: icon '$icon' at 16 to 256 px and scalable"

# The metadata launches the installed entry and names this release.
launchable=$(sed -n 's:.*<launchable type="desktop-id">\(.*\)</launchable>.*:\1:p' "$metainfo")
[ -f "$share/applications/$launchable" ] || fail "launchable '$launchable' is not installed"
newest=$(grep -o '<release version="[^"]*"' "$metainfo" | head -n 1 | cut -d'"' -f2)
[ "$newest" = "$version" ] || fail "newest release in the metadata is '$newest', the project is $version"
grep -q '<screenshot type="default">' "$metainfo" || fail "no default screenshot"
# The metadata offers the program for the same kinds of files as the entry.
provided=$(sed -n 's:.*<mediatype>\(.*\)</mediatype>.*:\1;:p' "$metainfo" | tr -d '\n')
[ "$provided" = "$mime_types" ] || fail "the metadata's media types are '$provided'"
echo "ok: metadata launches $launchable, release $newest"

# The licence: MIT in the metadata, and the copyright file, in the format
# Debian reads by machine, gives every file the MIT licence with the same text
# as LICENSE (its paragraph unfolded: one space off, "." for an empty line).
grep -q '<project_license>MIT</project_license>' "$metainfo" || fail "the metadata does not name the MIT licence"
copyright="$share/doc/lumivex/copyright"
[ -f "$copyright" ] || fail "no /usr/share/doc/lumivex/copyright"
[ "$(head -n 1 "$copyright")" = "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" ] \
  || fail "the copyright file is not machine-readable"
[ "$(sed -n '/^Files: \*$/,/^$/p' "$copyright" | grep -c '^License: MIT$')" -eq 1 ] \
  || fail "the copyright file does not give every file the MIT licence"
licence_text=$(awk '/^License: MIT$/ {on = 1; next}
                    on && /^ / {sub(/^ /, ""); if ($0 == ".") $0 = ""; print; next}
                    {on = 0}' "$copyright")
[ -n "$licence_text" ] || fail "the copyright file has no MIT licence text"
[ "$licence_text" = "$(sed -n '/^Permission is hereby granted/,$p' "$source_dir/LICENSE")" ] \
  || fail "the licence text of the copyright file differs from LICENSE"
echo "ok: MIT licence in the metadata and in /usr/share/doc/lumivex/copyright"
rm -rf "$root"
