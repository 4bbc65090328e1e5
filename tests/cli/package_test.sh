#!/usr/bin/env bash
# The Debian package: cpack builds it from the install rules; it holds the stripped executables,
# the completions, the compressed man pages, the copyright and changelog, its debug info is in
# the -dbgsym package, lintian finds no error in either, and the suite runs from the unpacked tree.
set -euo pipefail
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
fail() { echo "$*"; exit 1; }
(cd "$build" && cpack -G DEB -B "$work/out" >"$work/cpack.log" 2>&1) || { cat "$work/cpack.log"; exit 1; }
deb=$(ls "$work"/out/*.deb)
ddeb=$(ls "$work"/out/*-dbgsym_*.ddeb) || fail "no debug-symbol package beside $(basename "$deb")"
dpkg-deb -c "$deb" >"$work/contents"
for path in ./usr/bin/orvane ./usr/bin/orvane-doctor ./usr/bin/nimbrel \
  ./usr/share/bash-completion/completions/orvane ./usr/share/zsh/site-functions/_orvane \
  ./usr/share/fish/vendor_completions.d/orvane.fish ./usr/share/man/man1/orvane.1.gz \
  ./usr/share/man/man1/orvane-verify.1.gz ./usr/share/man/man1/orvane-zelkora.1.gz \
  ./usr/share/doc/orvane/copyright ./usr/share/doc/orvane/changelog.Debian.gz; do
  grep -q " $path\$" "$work/contents" || { echo "missing from the package: $path"; cat "$work/contents"; exit 1; }
done
dpkg-deb -f "$deb" Package Version Depends
# The libraries opened at run time are dependencies too.
depends=$(dpkg-deb -f "$deb" Depends)
for dependency in libcurl4 libpq5 libmariadb3 libssl3 libzip4 libhpdf-2.3.0; do
  grep -Eq "(^|, )$dependency( |,|$)" <<<"$depends" || { echo "not a dependency: $dependency ($depends)"; exit 1; }
done
version=$(dpkg-deb -f "$deb" Version)
[[ $(dpkg-deb -f "$ddeb" Depends) == "orvane (= $version)" ]] ||
  fail "orvane-dbgsym does not depend on orvane $version: $(dpkg-deb -f "$ddeb" Depends)"
dpkg-deb -x "$deb" "$work/root"
dpkg-deb -x "$ddeb" "$work/dbgsym"

# Each executable is stripped, and the debug-symbol package holds its debug info under its build id.
for executable in orvane orvane-doctor nimbrel; do
  binary=$work/root/usr/bin/$executable
  description=$(file -b "$binary")
  [[ $description == *", stripped"* ]] || fail "$executable is not stripped: $description"
  id=$(readelf -n "$binary" | awk '/Build ID:/ { print $3 }')
  [[ -n $id ]] || fail "$executable has no build id"
  debug=$work/dbgsym/usr/lib/debug/.build-id/${id:0:2}/${id:2}.debug
  [[ -f $debug ]] || fail "orvane-dbgsym holds no debug info for $executable (build id $id)"
  readelf -S "$debug" 2>/dev/null | grep -q ' \.debug_info ' || fail "$debug has no .debug_info"
  readelf -p .gnu_debuglink "$binary" | grep -q "${id:2}.debug" || fail "$executable does not link to its debug file"
done
# dpkg checks the md5sums against the installed files: they name them by their paths in the package.
for package in "$deb" "$ddeb"; do
  dpkg-deb -I "$package" md5sums >"$work/md5sums"
  root=$work/root
  [[ $package == "$ddeb" ]] && root=$work/dbgsym
  (cd "$root" && md5sum --quiet -c "$work/md5sums") || fail "$(basename "$package"): md5sums do not match its files"
done

# Man pages are compressed (gzip -9n: no name, no time stamp) and keep their sections.
ls "$work/root/usr/share/man/man1" >"$work/pages"
grep -v '\.1\.gz$' "$work/pages" && fail "uncompressed man pages in the package"
for page in "$work"/root/usr/share/man/man1/*.gz; do
  gzip -t "$page" || fail "$page is not gzip"
  [[ $(od -An -tu1 -j3 -N5 "$page" | tr -s ' ') == " 0 0 0 0 0" ]] || fail "$(basename "$page") keeps a name or time stamp"
done
zcat "$work/root/usr/share/man/man1/orvane-verify.1.gz" >"$work/orvane-verify.1"
grep -q '^\.TH ORVANE-VERIFY 1' "$work/orvane-verify.1"
for section in 'EXIT STATUS' ENVIRONMENT; do
  grep -q "^\.SH $section\$" "$work/orvane-verify.1" || fail "orvane-verify.1 has no $section section"
done
if command -v man >/dev/null; then man -l "$work/root/usr/share/man/man1/orvane-verify.1.gz" 2>&1 | grep -q "scan"; fi

# The copyright file is machine-readable, and the changelog names this version.
copyright=$work/root/usr/share/doc/orvane/copyright
head -1 "$copyright" | grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' ||
  fail "copyright is not in the machine-readable format"
for field in 'Files: \*' 'Copyright: .+' 'License: .+'; do
  grep -Eqx "$field" "$copyright" || fail "copyright has no $field line"
done
zcat "$work/root/usr/share/doc/orvane/changelog.Debian.gz" | head -1 | grep -qF "orvane ($version) " ||
  fail "changelog.Debian.gz does not start with version $version"

if command -v lintian >/dev/null; then
  status=0
  lintian --fail-on error "$deb" "$ddeb" >"$work/lintian" 2>&1 || status=$?
  grep -v 'running with root privileges' "$work/lintian" || true
  [[ $status == 0 ]] || fail "lintian reports errors (status $status)"
else
  echo "lintian not installed: the package was not checked by lintian"
fi

export HOME=$work/home ORVANE_TELEMETRY=false NO_COLOR=1
mkdir -p "$HOME"
"$work/root/usr/bin/orvane" --version
"$work/root/usr/bin/orvane" verify --help >/dev/null
# The installed doctor finds the installed orvane beside it.
"$work/root/usr/bin/orvane-doctor" -v | grep -F "✓ orvane verify"
installed() { dpkg-deb -f "$1" Installed-Size; }
echo "package ok: $(basename "$deb") $(stat -c %s "$deb") bytes, $(installed "$deb") KiB installed;" \
  "$(basename "$ddeb") $(stat -c %s "$ddeb") bytes, $(installed "$ddeb") KiB installed"
