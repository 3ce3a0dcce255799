#!/bin/sh
# scripts/install-obs-plugin over an earlier install keeps what the streamer
# put there (an added room, the Bilibili login file) and replaces the rest.
#
#   install_keeps_streamer_files.sh BUILD_DIR
set -eu
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "install_keeps_streamer_files: $*" >&2; exit 1; }

export XDG_CONFIG_HOME="$work/config"
engine="$XDG_CONFIG_HOME/obs-studio/plugins/miravo-danmu/data/plugins/MiravoQuendo"
timeout 60 "$root/scripts/install-obs-plugin" "$1" >/dev/null || fail "the first install failed"
printf 'viewer\tmine\n' >"$engine/rooms/added.txt"
printf 'SESSDATA=secret\n' >"$engine/bilibili-cookie.txt"
: >"$engine/left-over.txt"
timeout 60 "$root/scripts/install-obs-plugin" "$1" >/dev/null || fail "the second install failed"
[ "$(cat "$engine/rooms/added.txt" 2>/dev/null)" = "$(printf 'viewer\tmine')" ] || fail "the added room was lost"
[ "$(cat "$engine/bilibili-cookie.txt" 2>/dev/null)" = "SESSDATA=secret" ] || fail "the login file was lost"
[ ! -e "$engine/left-over.txt" ] || fail "a file of the earlier install stayed"
[ -f "$engine/Quendo.dll" ] && [ -f "$engine/rooms/demo.txt" ] || fail "the new install is not whole"
echo "install_keeps_streamer_files: the room and the login file stayed"
