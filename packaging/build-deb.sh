#!/usr/bin/env bash
# Builds the Debian package of dalven from the built program and manual page (make package).
# Usage: build-deb.sh SOURCE_DIR PROGRAM MANUAL VERSION OUT_DIR
# Writes OUT_DIR/dalven_VERSION-REVISION_ARCH.deb and prints its path.
set -euo pipefail
source_dir=$1 program=$2 manual=$3 version=$4 out=$5
here=$source_dir/packaging
# The Debian revision of this packaging of the upstream version.
revision=1
package_version=$version-$revision
arch=$(dpkg --print-architecture)

top=$(sed -n '1s/^dalven (\([^)]*\)).*/\1/p' "$here/changelog")
if [ "$top" != "$package_version" ]; then
  echo "packaging/changelog starts with version '$top', not $package_version: add an entry" >&2
  exit 1
fi

umask 022
work=$(mktemp -d "${TMPDIR:-/tmp}/dalven-deb.XXXXXX")
trap 'rm -rf "$work"' EXIT
# dpkg-shlibdeps looks for debian/control and for the files under debian/PACKAGE.
root=$work/debian/dalven
install -d -m 0755 "$root/DEBIAN" "$root/usr/bin" "$root/usr/share/man/man1" \
  "$root/usr/share/doc/dalven" "$root/usr/share/lintian/overrides"
printf 'Source: dalven\n\nPackage: dalven\nArchitecture: any\n' >"$work/debian/control"

install -m 0755 "$program" "$root/usr/bin/dalven"
# As Debian's own tools strip: the build id note stays, so debug symbols can still be matched.
strip --strip-unneeded --remove-section=.comment --remove-section=.note "$root/usr/bin/dalven"
gzip -9n <"$manual" >"$root/usr/share/man/man1/dalven.1.gz"
gzip -9n <"$here/changelog" >"$root/usr/share/doc/dalven/changelog.Debian.gz"
install -m 0644 "$here/copyright" "$root/usr/share/doc/dalven/copyright"
install -m 0644 "$here/lintian-overrides" "$root/usr/share/lintian/overrides/dalven"
chmod 0644 "$root"/usr/share/man/man1/* "$root"/usr/share/doc/dalven/*

# The dependencies are the shared libraries the program links, as dpkg-shlibdeps finds them.
depends=$(cd "$work" && dpkg-shlibdeps -O -e debian/dalven/usr/bin/dalven | sed -n 's/^shlibs:Depends=//p')
if [ -z "$depends" ]; then
  echo "dpkg-shlibdeps found no dependencies of $program" >&2
  exit 1
fi
size=$(du -sk --apparent-size "$root/usr" | cut -f1)
sed -e "s/@VERSION@/$package_version/" -e "s/@ARCH@/$arch/" -e "s/@SIZE@/$size/" -e "s/@DEPENDS@/$depends/" \
  "$here/control" >"$root/DEBIAN/control"
(cd "$root" && find usr -type f | LC_ALL=C sort | xargs md5sum) >"$root/DEBIAN/md5sums"
chmod 0644 "$root/DEBIAN/control" "$root/DEBIAN/md5sums"

mkdir -p "$out"
deb=$out/dalven_${package_version}_${arch}.deb
dpkg-deb --root-owner-group -Zxz --build "$root" "$deb" >/dev/null
echo "$deb"
