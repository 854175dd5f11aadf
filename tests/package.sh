#!/usr/bin/env bash
# The Debian package, end to end: builds it with CPack, checks its name,
# dependencies and contents, installs it with apt-get, starts the installed
# /usr/bin/lumivex on a virtual display and waits for its window, closes it,
# and removes the package again, so the machine is left as it was.
# Usage: package.sh BUILD_DIR VERSION
# Exits 77 (skipped) when not root, without apt, when lumivex is already
# installed, or when installing it would pull in anything else.
set -euo pipefail
build=$(realpath "$1")
version=$2
here=$(dirname "$(realpath "$0")")
source_dir=$(dirname "$here")

fail() { echo "FAIL: $*"; exit 1; }
skip() { echo "SKIP: $*"; exit 77; }

# On the virtual display: the installed program's window appears, and the
# window manager's close ends it with exit code 0.
if [ "${3:-}" = --window ]; then
  "$4" &
  pid=$!
  # shellcheck source=../scripts/window.sh
  . "$source_dir/scripts/window.sh"
  wid=$(wait_for_main_window 20) || { kill "$pid" 2>/dev/null; fail "the installed program shows no window"; }
  echo "ok: the installed program shows its window"
  xdotool windowactivate --sync "$wid"
  xdotool key --clearmodifiers alt+F4
  status=0
  wait "$pid" || status=$?
  [ "$status" -eq 0 ] || fail "exit code $status after the close box"
  echo "ok: closed with exit code 0"
  exit 0
fi

[ "$(id -u)" -eq 0 ] || skip "installing a package needs root"
for tool in apt-get dpkg-deb dpkg-query cpack; do
  command -v "$tool" >/dev/null || skip "$tool is not available"
done
installed_state() { dpkg-query -W -f='${db:Status-Status}' lumivex 2>/dev/null || true; }
case "$(installed_state)" in
  "" | not-installed) ;;
  *) skip "lumivex is already installed ($(installed_state)); this test would remove it" ;;
esac

work="$build/package-test"
rm -rf "$work"
mkdir -p "$work"
apt_get() {
  DEBIAN_FRONTEND=noninteractive apt-get -q -y -o DPkg::Lock::Timeout=300 "$@"
}
installed=
cleanup() {
  if [ -n "$installed" ]; then
    apt_get remove lumivex >/dev/null || echo "could not remove lumivex: run apt-get remove lumivex"
  fi
  rm -rf "$work"
}
trap cleanup EXIT

cpack --config "$build/CPackConfig.cmake" -B "$work" >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log"; fail "cpack"; }
deb="$work/lumivex_${version}_$(dpkg --print-architecture).deb"
[ -f "$deb" ] || fail "no $(basename "$deb"); made: $(ls "$work"/*.deb 2>/dev/null)"
echo "ok: built $(basename "$deb")"

depends=$(dpkg-deb -f "$deb" Depends)
for dependency in libqt6widgets6 libqt6gui6 libqt6core6 qt6-qpa-plugins fonts-ipafont-gothic; do
  echo "$depends" | tr ',' '\n' | sed 's/^ *//; s/ .*//' | grep -qx "$dependency" \
    || fail "Depends lacks $dependency: $depends"
done
echo "ok: Depends: $depends"
recommends=$(dpkg-deb -f "$deb" Recommends)
for recommended in qt6-image-formats-plugins qt6-translations-l10n; do
  echo "$recommends" | tr ',' '\n' | sed 's/^ *//; s/ .*//' | grep -qx "$recommended" \
    || fail "Recommends lacks $recommended: $recommends"
done
echo "ok: Recommends: $recommends"

contents=$(dpkg-deb -c "$deb" | awk '{print $6}')
for path in ./usr/bin/lumivex ./usr/share/applications/lumivex.desktop \
            ./usr/share/icons/hicolor/48x48/apps/lumivex.png ./usr/share/icons/hicolor/scalable/apps/lumivex.svg \
            ./usr/share/doc/lumivex/copyright; do
  echo "$contents" | grep -qx "$path" || fail "the package lacks $path"
done
echo "$contents" | grep -q '^\./usr/share/metainfo/.*\.metainfo\.xml$' || fail "the package lacks its metainfo"
echo "ok: contents"

# Installing must add this package and nothing else. Its recommended packages
# are left out, so that removing it leaves the machine as it was whether or
# not they are installed here.
others=$(apt_get install --no-install-recommends --simulate "$deb" 2>/dev/null | awk '/^Inst / && $2 != "lumivex" {print $2}')
[ -z "$others" ] || skip "installing would also bring in: $(echo $others)"

installed=yes
apt_get install --no-install-recommends "$deb" >"$work/install.log" 2>&1 || { cat "$work/install.log"; fail "apt-get install"; }
[ "$(installed_state)" = installed ] || fail "dpkg does not list lumivex as installed"
[ -x /usr/bin/lumivex ] || fail "no /usr/bin/lumivex"
echo "ok: installed with apt-get"

"$source_dir/scripts/with-xvfb" "$0" "$build" "$version" --window /usr/bin/lumivex

apt_get remove lumivex >"$work/remove.log" 2>&1 || { cat "$work/remove.log"; fail "apt-get remove"; }
installed=
case "$(installed_state)" in
  "" | not-installed) ;;
  *) fail "after removal dpkg lists lumivex as $(installed_state)" ;;
esac
[ ! -e /usr/bin/lumivex ] || fail "/usr/bin/lumivex is left behind"
[ ! -e /usr/share/applications/lumivex.desktop ] || fail "the desktop entry is left behind"
echo "ok: removed, nothing left behind"
