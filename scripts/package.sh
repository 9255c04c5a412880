#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Builds the Debian packages (dpkg-buildpackage with debhelper, from debian/) into build/debian/ and
# checks them with lintian, failing on any lintian error:
#   libskewline2, libskewline-dev, skewline-tools and qt6-designer-plugin-skewline.
# Installs what it needs (the build dependencies debian/control names, debhelper, lintian) when
# missing. The packages build from the files of this tree that git knows (committed or not), or
# without git from every file but the build folders.
set -euo pipefail
cd "$(dirname "$0")/.."
sudo_cmd=()
[ "$(id -u)" -eq 0 ] || sudo_cmd=(sudo)
tools=(dpkg-dev debhelper fakeroot lintian)
missing=()
for p in "${tools[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    echo "Installing: ${missing[*]}"
    "${sudo_cmd[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi
if ! dpkg-checkbuilddeps >/dev/null 2>&1; then
    echo "Installing the build dependencies"
    "${sudo_cmd[@]}" apt-get update -qq
    DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get build-dep -y -qq --no-install-recommends ./
fi

version=$(dpkg-parsechangelog -S Version)
out=$PWD/build/debian
src=$out/skewline-$version
rm -rf "$out"
mkdir -p "$src"
if command -v git >/dev/null && git rev-parse --is-inside-work-tree >/dev/null 2>&1; then
    git ls-files -z --cached --others --exclude-standard | xargs -0 -I{} find {} -maxdepth 0 -type f -print0 \
        | tar --null -T - -c | tar -x -C "$src"
else
    # Sources without git (an unpacked archive): everything but the build folders.
    tar --exclude=./.git --exclude='./build*' -c . | tar -x -C "$src"
fi
jobs=$(( $(nproc) < 8 ? $(nproc) : 8 ))
echo "package: building skewline $version with dpkg-buildpackage (log: $out/build.log)..."
(cd "$src" && dpkg-buildpackage -b -us -uc --jobs="$jobs") > "$out/build.log" 2>&1 \
    || { tail -30 "$out/build.log"; echo "package: dpkg-buildpackage failed, see $out/build.log"; exit 1; }
# The debugging symbols apart, so that `apt install ./build/debian/*.deb` installs the packages only.
mkdir -p "$out/debug"
mv "$out"/*-dbgsym_*.deb "$out/debug/"
ls -1 "$out"/*.deb
echo "package: lintian..."
lintian --fail-on error --display-info "$out"/*.deb | tee "$out/lintian.log"
echo "package: lintian found no error; the packages are in $out"
