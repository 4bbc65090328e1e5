#!/usr/bin/env bash
# Mends the debug-symbol package cpack writes: its md5sums name the files by their paths in
# cpack's staging tree, and it has no documentation. Like a debhelper dbgsym package, its doc
# directory becomes a link to the main package's, which it depends on at the same version.
# repack-dbgsym.sh <ddeb> <main package name>
set -euo pipefail
ddeb=$1 main=$2
tree=$(mktemp -d "${ddeb%/*}/repack.XXXXXX")
trap 'rm -rf "$tree"' EXIT
dpkg-deb -R "$ddeb" "$tree"
chmod 0755 "$tree"
find "$tree/usr/lib/debug" -type f -name '*.debug' -exec chmod 0644 {} +
package=$(sed -n 's/^Package: //p' "$tree/DEBIAN/control")
mkdir -p "$tree/usr/share/doc"
ln -sfn "$main" "$tree/usr/share/doc/$package"
(cd "$tree" && find usr -type f -printf '%P\n' | sort | sed 's|^|usr/|' | xargs -r md5sum) >"$tree/DEBIAN/md5sums"
chmod 0644 "$tree/DEBIAN/md5sums"
dpkg-deb --root-owner-group -Zgzip -b "$tree" "$ddeb" >/dev/null
