#!/usr/bin/env bash
# Fetches the description of the layer-shell protocol (the Wayland protocol
# through which panels, docks and on-screen displays place their surfaces,
# spoken by KWin and every wlroots compositor) from Debian's wlroots source
# package, which carries it; no binary package of Debian 12 installs it.
#
# Usage: layer-shell-protocol.sh FILE
# Writes the protocol's XML to FILE. The source package comes down through a
# private apt folder beside FILE (the machine's apt set-up is not touched),
# its files checked against the archive's signed index as apt checks them.
# Does nothing when FILE is there already.
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
target=${1:?usage: layer-shell-protocol.sh FILE}
[[ -s "$target" ]] && exit 0
folder=$(dirname "$target")
mkdir -p "$folder"
work=$(mktemp -d "$folder/layer-shell.XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/apt/lists/partial" "$work/apt/parts" "$work/apt/cache/archives/partial" "$work/source"
python3 "$top/scripts/debian-source-list.py" "$work/apt/parts/debian.sources"
options=(-o Dir::Etc::SourceList=/dev/null -o "Dir::Etc::SourceParts=$work/apt/parts"
  -o "Dir::State::Lists=$work/apt/lists" -o "Dir::Cache=$work/apt/cache")
# apt drops its privileges to download, which a folder of root's own may
# not allow; as root it keeps them here.
((EUID == 0)) && options+=(-o APT::Sandbox::User=root)
apt-get "${options[@]}" -qq update
(cd "$work/source" && apt-get "${options[@]}" -qq source --download-only wlroots >/dev/null)
archive=$(find "$work/source" -maxdepth 1 -name 'wlroots_*.orig.tar.*' | head -n 1)
[[ -n "$archive" ]] || { echo "layer-shell-protocol: Debian's wlroots source could not be fetched" >&2; exit 1; }
tar -xf "$archive" -C "$work/source" --wildcards --no-anchored 'protocol/wlr-layer-shell-unstable-v1.xml'
found=$(find "$work/source" -path '*/protocol/wlr-layer-shell-unstable-v1.xml' | head -n 1)
[[ -n "$found" ]] || { echo "layer-shell-protocol: $archive holds no layer-shell protocol" >&2; exit 1; }
mv "$found" "$target"
