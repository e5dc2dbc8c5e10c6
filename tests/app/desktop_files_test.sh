#!/usr/bin/env bash
# What `cmake --install` puts in the installed folder for the user's desktop, checked by the
# tools desktops rely on: the desktop entry (desktop-file-validate: no error, no hint), the
# AppStream metainfo (appstreamcli validate, with this build's version), the icon at each
# size a PNG of that size; and install.sh's template as POSIX sh (shellcheck).
#   desktop_files_test.sh BUILD_DIR VERSION SOURCE_DIR
set -euo pipefail
build=$1 version=$2 source=$3
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
failed=0
problem() { echo "FAIL: $*"; failed=1; }

cmake --install "$build" --prefix "$prefix" >/dev/null
dir=$prefix/pastelo
entry=$dir/share/applications/com.norvale.pastelo-app.desktop
metainfo=$dir/share/metainfo/com.norvale.pastelo-app.metainfo.xml

if ! out=$(desktop-file-validate "$entry" 2>&1) || [ -n "$out" ]; then problem "desktop-file-validate: $out"; fi
grep -qx "Exec=$dir/bin/pastelo-app" "$entry" || problem "Exec= does not start $dir/bin/pastelo-app"
grep -qx "StartupWMClass=com.norvale.pastelo-app" "$entry" || problem "no StartupWMClass"
[ "$(grep -c '^Categories=' "$entry")" = 1 ] || problem "not one Categories= line"

if ! out=$(appstreamcli validate --no-net --explain "$metainfo" 2>&1); then problem "appstreamcli validate: $out"; fi
grep -q "<release version=\"$version\" date=\"[0-9]\{4\}-[0-9][0-9]-[0-9][0-9]\"/>" "$metainfo" || problem "the metainfo's release is not $version with a date"

for size in 16 22 24 32 48 64 128 256; do
  icon=$dir/share/icons/hicolor/${size}x${size}/apps/com.norvale.pastelo-app.png
  got=$(python3 -c 'import struct,sys; d=open(sys.argv[1],"rb").read(24); print("%dx%d" % struct.unpack(">II", d[16:24]) if d[:8]==b"\x89PNG\r\n\x1a\n" else "not a PNG")' "$icon" 2>&1) || got="missing"
  [ "$got" = "${size}x${size}" ] || problem "$icon: $got"
done

[ ! -e "$dir/bin/pastelo-release" ] || problem "the vendor's tool is installed for users"

if command -v shellcheck >/dev/null; then
  if ! out=$(shellcheck -s sh "$source/tools/release/install.sh.in" 2>&1); then problem "shellcheck install.sh.in: $out"; fi
fi

[ $failed = 0 ] && echo "desktop files: all checks passed"
exit $failed
