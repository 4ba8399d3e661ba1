#!/bin/sh
# The Debian package scripts/package makes, packed from what the build made
# and unpacked with dpkg -x into a temporary root: every file where the system
# looks for it, the commands and the desktop entry usable, and lilv finding the
# plug-in and its presets in the unpacked lib/lv2.
#
#     deb_test.sh BUILD-FOLDER LV2-URI
set -eu
build=$1
uri=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

cpack --config "$build/CPackConfig.cmake" -B "$work/pack" >"$work/cpack.log" 2>&1 || { cat "$work/cpack.log"; fail "cpack"; }
deb=$(ls "$work"/pack/*.deb)
echo "packed $(basename "$deb")"
[ "$(dpkg-deb -f "$deb" Package)" = zandrimo-tq ] || fail "package name"
dpkg-deb -f "$deb" Depends | grep -q libasound2 || fail "no shared-library dependencies: $(dpkg-deb -f "$deb" Depends)"

root=$work/root
dpkg-deb -x "$deb" "$root"
[ "$(ls "$root")" = usr ] || fail "files outside /usr: $(ls "$root")"

lv2="$root/usr/lib/lv2/Zandrimo TQ.lv2"
vst3="$root/usr/lib/vst3/Zandrimo TQ.vst3/Contents/$(uname -m)-linux/Zandrimo TQ.so"
for f in "$lv2/manifest.ttl" "$lv2/dsp.ttl" "$lv2/presets.ttl" "$lv2/libZandrimo TQ.so" "$vst3" \
         "$root/usr/share/doc/zandrimo-tq/README.md" "$root/usr/share/doc/zandrimo-tq/copyright"; do
    [ -s "$f" ] || fail "missing ${f#"$root"}"
done
for f in zandrimo-tq zandrimo-render; do
    [ -x "$root/usr/bin/$f" ] || fail "missing /usr/bin/$f"
done
"$root/usr/bin/zandrimo-render" --help >/dev/null || fail "zandrimo-render --help"

desktop="$root/usr/share/applications/zandrimo-tq.desktop"
[ -f "$desktop" ] || fail "missing the desktop entry"
desktop-file-validate "$desktop" || fail "desktop entry"
command=$(sed -n 's/^Exec=//p' "$desktop")
icon=$(sed -n 's/^Icon=//p' "$desktop")
[ -x "$root/usr/bin/$command" ] || fail "the desktop entry runs $command, which is not in /usr/bin"
for f in 48x48/apps/$icon.png 256x256/apps/$icon.png scalable/apps/$icon.svg; do
    [ -s "$root/usr/share/icons/hicolor/$f" ] || fail "missing icon $f"
done

export LV2_PATH="$root/usr/lib/lv2"
lv2ls | grep -qx "$uri" || fail "lv2ls does not list $uri"
info=$(lv2info "$uri") || fail "lv2info"
printf '%s\n' "$info" | grep -q "Name: *Zandrimo TQ" || fail "lv2info shows no name"
printf '%s\n' "$info" | grep -q "Bundle: *file://$LV2_PATH/Zandrimo%20TQ.lv2/$" || fail "lv2info found another bundle"
presets=$(printf '%s\n' "$info" | awk '/^\tPresets:/ {on = 1; next} on && /^\t         [^ ]/ {n++; next} on {exit} END {print n + 0}')
[ "$presets" -eq 71 ] || fail "lv2info lists $presets presets"
echo "installed layout, desktop entry and LV2 bundle as expected"
