#!/usr/bin/env bash
# The Debian package: cpack builds it from the install rules; it holds the executables, the
# completions and the man pages, and the suite runs from the unpacked tree.
set -euo pipefail
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
(cd "$build" && cpack -G DEB -B "$work/out" >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; exit 1; }
deb=$(ls "$work"/out/*.deb)
dpkg-deb -c "$deb" >"$work/contents"
for path in ./usr/bin/orvane ./usr/bin/orvane-doctor ./usr/bin/nimbrel \
  ./usr/share/bash-completion/completions/orvane ./usr/share/zsh/site-functions/_orvane \
  ./usr/share/fish/vendor_completions.d/orvane.fish ./usr/share/man/man1/orvane.1 \
  ./usr/share/man/man1/orvane-verify.1 ./usr/share/man/man1/orvane-zelkora.1; do
  grep -q " $path\$" "$work/contents" || { echo "missing from the package: $path"; cat "$work/contents"; exit 1; }
done
dpkg-deb -f "$deb" Package Version Depends
# The libraries opened at run time are dependencies too.
depends=$(dpkg-deb -f "$deb" Depends)
for dependency in libcurl4 libpq5 libmariadb3 libssl3 libzip4 libhpdf-2.3.0; do
  grep -Eq "(^|, )$dependency( |,|$)" <<<"$depends" || { echo "not a dependency: $dependency ($depends)"; exit 1; }
done
dpkg-deb -x "$deb" "$work/root"
export HOME=$work/home ORVANE_TELEMETRY=false NO_COLOR=1
mkdir -p "$HOME"
"$work/root/usr/bin/orvane" --version
"$work/root/usr/bin/orvane" verify --help >/dev/null
# The installed doctor finds the installed orvane beside it.
"$work/root/usr/bin/orvane-doctor" -v | grep -F "✓ orvane verify"
grep -q '^\.TH ORVANE-VERIFY 1' "$work/root/usr/share/man/man1/orvane-verify.1"
for section in 'EXIT STATUS' ENVIRONMENT; do
  grep -q "^\.SH $section\$" "$work/root/usr/share/man/man1/orvane-verify.1" ||
    { echo "orvane-verify.1 has no $section section"; exit 1; }
done
if command -v man >/dev/null; then man -l "$work/root/usr/share/man/man1/orvane-verify.1" 2>&1 | grep -q "scan"; fi
echo "package ok: $(basename "$deb")"
