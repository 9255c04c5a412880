#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Installs the Debian packages of build/debian/ (scripts/package.sh) into a fresh, minimal Debian 12
# with `apt install ./*.deb`, and uses them there as a user would: builds the README's example
# with find_package(Skewline 1.1) and no prefix, a qmake project and a Meson project through
# pkg-config, runs skewline-render from PATH, and loads the Designer plugin from the folder that
# Debian's Designer reads, and in Debian's Designer itself. Needs root (debootstrap, mount, chroot).
#   usage: scripts/package-check.sh     (SKEWLINE_CHROOT_BASE: where the base system is kept)
# The base system is made once (a few minutes) and reused; each run works on a throw-away overlay.
set -euo pipefail
cd "$(dirname "$0")/.."
[ "$(id -u)" -eq 0 ] || { echo "package-check: needs root" >&2; exit 2; }
debs=(build/debian/*.deb)
[ -f "${debs[0]}" ] || { echo "package-check: no packages in build/debian/: run scripts/package.sh" >&2; exit 2; }
base=${SKEWLINE_CHROOT_BASE:-/var/tmp/skewline-debian12}

if [ ! -x "$base/usr/bin/apt-get" ]; then
    command -v debootstrap >/dev/null || DEBIAN_FRONTEND=noninteractive apt-get install -y -qq debootstrap
    # Either file may be missing; pipefail would end the script without a word on the first.
    mirror=$( { grep -h -E '^URIs:' /etc/apt/sources.list.d/*.sources 2>/dev/null || true
                grep -h -E '^deb ' /etc/apt/sources.list 2>/dev/null || true; } | awk '{print $2}' | grep -v security | head -1 || true)
    [ -n "$mirror" ] || { echo "package-check: no Debian mirror in the apt sources" >&2; exit 2; }
    echo "package-check: making a minimal Debian 12 under $base (once)..."
    rm -rf "$base.tmp"
    debootstrap --variant=minbase bookworm "$base.tmp" "$mirror" > "$base.log" 2>&1 \
        || { echo "package-check: debootstrap failed, see $base.log" >&2; exit 2; }
    mv "$base.tmp" "$base"
fi

t=$(mktemp -d /var/tmp/skewline-package-check.XXXXXX)
mkdir -p "$t/upper" "$t/work" "$t/m"
cleanup() {
    for d in dev/pts dev proc sys; do umount "$t/m/$d" 2>/dev/null || true; done
    umount "$t/m" 2>/dev/null || true
    rm -rf "$t"
}
trap cleanup EXIT
mount -t overlay overlay -o "lowerdir=$base,upperdir=$t/upper,workdir=$t/work" "$t/m"
mount -t proc proc "$t/m/proc"
mount --bind /dev "$t/m/dev"
mount --bind /dev/pts "$t/m/dev/pts"
mount -t sysfs sys "$t/m/sys"
cp /etc/resolv.conf "$t/m/etc/resolv.conf"
c=$t/m/root/check
mkdir -p "$c/debs" "$c/cmake" "$c/qmake" "$c/meson" "$c/plugin"
cp "${debs[@]}" "$c/debs/"
cp demo/resources/Rpdemo.ui "$c/"

# The README's example as it stands: its C++ and the three lines of its CMakeLists.txt.
awk '/^```cpp$/ { on = 1; next } on && /^```$/ { exit } on' README.md > "$c/main.cpp"
grep -q TSkewline "$c/main.cpp" || { echo "package-check: no C++ example found in README.md" >&2; exit 1; }
{ echo 'cmake_minimum_required(VERSION 3.25)'; echo 'project(app LANGUAGES CXX)'
  grep -E '^    (find_package\(Skewline |add_executable\(app main.cpp\)|target_link_libraries\(app PRIVATE Skewline::skewline\))' README.md \
    | sed 's/^    //'; } > "$c/cmake/CMakeLists.txt"
grep -q 'find_package(Skewline 1.1 REQUIRED)' "$c/cmake/CMakeLists.txt" \
    || { echo "package-check: README.md's example does not ask for Skewline 1.1" >&2; exit 1; }
cp "$c/main.cpp" "$c/cmake/"; cp "$c/main.cpp" "$c/qmake/"; cp "$c/main.cpp" "$c/meson/"
# The qmake and Meson projects as README.md shows them.
cat > "$c/qmake/app.pro" <<'PRO'
QT += widgets
CONFIG += c++20 link_pkgconfig
PKGCONFIG += skewline
SOURCES += main.cpp
PRO
cat > "$c/meson/meson.build" <<'MESON'
project('app', 'cpp', default_options: ['cpp_std=c++20'])
executable('app', 'main.cpp', dependencies: dependency('skewline'), cpp_args: '-fPIC')
MESON
# Loads the Designer plugin from Qt's plugin folder, as Designer does, and lists its widgets.
cat > "$c/plugin/CMakeLists.txt" <<'CM'
cmake_minimum_required(VERSION 3.25)
project(plugin_check LANGUAGES CXX)
find_package(Qt6 REQUIRED COMPONENTS Widgets UiPlugin)
add_executable(plugin_check main.cpp)
target_link_libraries(plugin_check PRIVATE Qt6::Widgets Qt6::UiPlugin)
CM
cat > "$c/plugin/main.cpp" <<'CPP'
#include <QApplication>
#include <QDir>
#include <QLibraryInfo>
#include <QPluginLoader>
#include <QtUiPlugin/QDesignerCustomWidgetCollectionInterface>
#include <cstdio>

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    const QString folder = QLibraryInfo::path(QLibraryInfo::PluginsPath) + QStringLiteral("/designer");
    std::printf("Designer's plugin folder: %s\n", qPrintable(folder));
    for (const QString& file : QDir(folder).entryList(QDir::Files)) {
        QPluginLoader loader(folder + u'/' + file);
        auto* collection = qobject_cast<QDesignerCustomWidgetCollectionInterface*>(loader.instance());
        if (!collection)
            continue;
        for (QDesignerCustomWidgetInterface* widget : collection->customWidgets())
            std::printf("%s: %s (%s)\n", qPrintable(file), qPrintable(widget->name()), qPrintable(widget->group()));
    }
    return 0;
}
CPP

cat > "$c/inside.sh" <<'INSIDE'
set -euo pipefail
export DEBIAN_FRONTEND=noninteractive QT_QPA_PLATFORM=offscreen
cd /root/check
step() { echo; echo "== $*"; }
step "apt install ./*.deb on a fresh Debian 12"
apt-get update -qq
before=$(dpkg-query -W -f='${Package}\n' | wc -l)
(cd debs && apt-get install -y -q ./*.deb) > apt.log 2>&1 || { tail -30 apt.log; exit 1; }
grep -E '^Setting up (libskewline|skewline|qt6-designer)' apt.log
echo "packages installed: $before before, $(dpkg-query -W -f='${Package}\n' | wc -l) after"
step "skewline-render from PATH"
command -v skewline-render
skewline-render --version
skewline-render --angle 30 --caption "Fresh Debian" label.png
skewline-render --angle 30 label.svg
SOURCE_DATE_EPOCH=1798761600 skewline-render --page --at 120,10 page.pdf
skewline-render --report Rpdemo.ui report.pdf
for f in label.png label.svg page.pdf report.pdf; do printf '%s: %s bytes, %s\n' "$f" "$(stat -c %s "$f")" "$(head -c 8 "$f" | tr -dc '[:print:]')"; done
man -w skewline-render 2>/dev/null || ls /usr/share/man/man1/skewline-render.1.gz
step "a user's build tools"
apt-get install -y -qq --no-install-recommends cmake g++ make meson ninja-build pkgconf > tools.log 2>&1 || { tail -20 tools.log; exit 1; }
step "the README's example: find_package(Skewline 1.1), no prefix"
cat cmake/CMakeLists.txt
cmake -S cmake -B cmake/build > cmake.log 2>&1 || { cat cmake.log; exit 1; }
grep -i skewline cmake/build/CMakeCache.txt | grep -i _DIR
cmake --build cmake/build > cmake-build.log 2>&1 || { cat cmake-build.log; exit 1; }
ldd cmake/build/app | grep -E 'skewline|not found'
step "a newer minor release or another major version is refused"
for want in 1.2 2.0; do
    sed "s/Skewline 1.1/Skewline $want/" cmake/CMakeLists.txt > cmake/CMakeLists.want
    mkdir -p want && cp cmake/CMakeLists.want want/CMakeLists.txt && cp main.cpp want/
    if cmake -S want -B want/build-$want > want.log 2>&1; then echo "find_package(Skewline $want) was found"; exit 1; fi
    grep -m1 -o 'version: 1.1.0' want.log | sed "s/^/find_package(Skewline $want) refused: the package is /"
done
step "qmake: PKGCONFIG += skewline"
cat qmake/app.pro
(cd qmake && qmake6 app.pro > ../qmake.log 2>&1 && make >> ../qmake.log 2>&1) || { cat qmake.log; exit 1; }
ldd qmake/app | grep -E 'skewline|not found'
step "Meson: dependency('skewline')"
cat meson/meson.build
(meson setup meson/build meson > meson.log 2>&1 && ninja -C meson/build >> meson.log 2>&1) || { cat meson.log; exit 1; }
grep -E 'Run-time dependency skewline' meson.log
ldd meson/build/app | grep -E 'skewline|not found'
step "the Designer plugin where Debian's Designer loads plugins"
cmake -S plugin -B plugin/build > plugin.log 2>&1 && cmake --build plugin/build >> plugin.log 2>&1 || { cat plugin.log; exit 1; }
plugin/build/plugin_check | tee plugin.out
grep -q ': TSkewline (' plugin.out
dpkg -L qt6-designer-plugin-skewline | grep '\.so$'
step "Debian's Designer loads it"
apt-get install -y -qq --no-install-recommends designer-qt6 > designer.log 2>&1 || { tail -20 designer.log; exit 1; }
# Designer runs until closed: it has loaded its plugins well before the time is up.
QT_DEBUG_PLUGINS=1 timeout 20 /usr/lib/qt6/bin/designer > designer.out 2>&1 || [ $? -eq 124 ]
grep -F '"/usr/lib/x86_64-linux-gnu/qt6/plugins/designer/libskewline_designer.so" loaded library' designer.out
echo
echo "package-check: all passed"
INSIDE
echo "package-check: installing the packages into a fresh Debian 12 and building against them..."
start=$(date +%s)
rc=0
chroot "$t/m" /usr/bin/env -i HOME=/root PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 \
    /bin/bash /root/check/inside.sh < /dev/null || rc=$?
echo "package-check: exit $rc after $(( $(date +%s) - start )) s"
exit $rc
