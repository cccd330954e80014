#!/usr/bin/env bash
# Cross-builds the libraries the Windows build links, from Debian's own source packages of the versions the Linux
# build uses, into build/windows-deps/prefix. Runs once: a stamp holding the versions skips the work until one of
# them changes. The machine's apt configuration is left alone: the source list, the package lists and the download
# cache are the script's own, under build/windows-deps/apt.
set -euo pipefail
here="$(cd "$(dirname "$0")/../.." && pwd)"
root="$here/build/windows-deps"
prefix="$root/prefix"
triple=x86_64-w64-mingw32
jobs="$(nproc)"
# Only our own prefix's pkg-config files: the build machine's libraries are Linux ones.
export PKG_CONFIG_LIBDIR="$prefix/lib/pkgconfig"

# Source package, and the Linux -dev package whose version it must match.
packages=(
    "libpng1.6 libpng-dev"
    "libjpeg-turbo libjpeg62-turbo-dev"
    "libogg libogg-dev"
    "libvorbis libvorbis-dev"
    "libtheora libtheora-dev"
    "mpg123 libmpg123-dev"
    "lz4 liblz4-dev"
)

installed_version() { dpkg-query -W -f='${Version}' "$1"; }
upstream_of() { local v="${1#*:}"; echo "${v%-*}"; }

stamp_text=""
for entry in "${packages[@]}"; do
    read -r src dev <<<"$entry"
    stamp_text+="$src $(installed_version "$dev")"$'\n'
done
stamp_text+="toolchain $(installed_version g++-mingw-w64-x86-64-posix 2>/dev/null || installed_version g++-mingw-w64-x86-64)"$'\n'
stamp_text+="script $(sha256sum "$0" | cut -c1-16)"$'\n'
if [[ -f "$prefix/.versions" && "$(cat "$prefix/.versions")" == "${stamp_text%$'\n'}" ]]; then
    exit 0
fi

echo "windows-deps: building into $prefix"
rm -rf "$prefix" "$root/src"
mkdir -p "$prefix/lib" "$prefix/include" "$root/src" "$root/apt/lists/partial" "$root/apt/cache/archives/partial"

# apt of our own: deb-src entries for the suite this machine runs, nothing else touched.
suite="$(. /etc/os-release && echo "$VERSION_CODENAME")"
cat >"$root/apt/sources.list" <<EOF
deb-src http://deb.debian.org/debian $suite main
deb-src http://deb.debian.org/debian $suite-updates main
deb-src http://deb.debian.org/debian-security $suite-security main
EOF
apt_options=(
    -o "Dir::Etc::SourceList=$root/apt/sources.list" -o "Dir::Etc::SourceParts=$root/apt/none"
    -o "Dir::State::Lists=$root/apt/lists" -o "Dir::Cache=$root/apt/cache" -o "APT::Sandbox::User=root"
)
apt-get "${apt_options[@]}" update -q >/dev/null

# Fetches a source package whose upstream version matches the Linux one (the newest Debian revision of it).
# apt checks every file against the signed index; dpkg-source then unpacks and applies Debian's patches. When a
# detached upstream signature listed by the .dsc is missing from the archive, the tarballs are unpacked by hand
# after their checksums are compared with the .dsc's.
fetch_source() {
    local src="$1" want="$2" version
    version="$(apt-cache "${apt_options[@]}" showsrc "$src" | awk '/^Version:/ {print $2}' |
        while read -r v; do [[ "$(upstream_of "$v")" == "$want" ]] && echo "$v"; done | sort -V | tail -1)"
    [[ -n "$version" ]] || { echo "windows-deps: no source of $src $want" >&2; exit 1; }
    mkdir -p "$root/src/$src" && cd "$root/src/$src"
    apt-get "${apt_options[@]}" source -q --download-only "$src=$version" >/dev/null 2>&1 || true
    local dsc
    dsc="$(ls ./*.dsc | head -1)"
    if ! dpkg-source --no-check -x "$dsc" tree >/dev/null 2>&1; then
        sed -n '/^Checksums-Sha256:/,/^[A-Z]/p' "$dsc" | awk 'NF == 3 {print $1 "  " $3}' | grep -v '\.asc$' |
            sha256sum -c --quiet
        rm -rf tree && mkdir tree
        tar -xf ./*.orig.tar.* -C tree --strip-components=1
        tar -xf ./*.debian.tar.* -C tree
        if [[ -f tree/debian/patches/series ]]; then
            (cd tree && grep -v '^#' debian/patches/series | while read -r p _; do
                [[ -n "$p" ]] && patch -p1 -s <"debian/patches/$p"
            done)
        fi
    fi
    cd "$root/src/$src/tree"
}

zlib_flags="-I/usr/$triple/include"
configure_host() {
    ./configure --host="$triple" --prefix="$prefix" --enable-static --disable-shared \
        CC="$triple-gcc-posix" CPPFLAGS="-I$prefix/include $zlib_flags" LDFLAGS="-L$prefix/lib" "$@" >configure.out 2>&1 ||
        { tail -30 configure.out config.log >&2; exit 1; }
    local dir
    for dir in ${make_dirs:-.}; do
        make -C "$dir" -j"$jobs" >make.out 2>&1 || { tail -40 make.out >&2; exit 1; }
        make -C "$dir" install >install.out 2>&1 || { tail -20 install.out >&2; exit 1; }
    done
}

for entry in "${packages[@]}"; do
    read -r src dev <<<"$entry"
    want="$(upstream_of "$(installed_version "$dev")")"
    echo "windows-deps: $src $want"
    fetch_source "$src" "$want"
    case "$src" in
        libpng1.6) configure_host ;;
        libjpeg-turbo)
            cmake -S . -B mingw -G Ninja -DCMAKE_TOOLCHAIN_FILE="$here/tools/windows/mingw-w64-x86_64.cmake" \
                -DZB_WINDOWS_DEPS="$prefix" -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_BUILD_TYPE=Release \
                -DENABLE_SHARED=OFF -DWITH_TURBOJPEG=OFF -DWITH_SIMD=OFF >cmake.out 2>&1 ||
                { tail -30 cmake.out >&2; exit 1; }
            cmake --build mingw --target install -j"$jobs" >make.out 2>&1 || { tail -40 make.out >&2; exit 1; }
            ;;
        libogg) configure_host ;;
        libvorbis) configure_host --with-ogg="$prefix" --disable-oggtest --disable-docs --disable-examples ;;
        libtheora)
            # The library and its headers only: the documentation's make rules need files the package drops.
            make_dirs="lib include" configure_host --with-ogg="$prefix" --with-vorbis="$prefix" --disable-oggtest --disable-vorbistest \
                --disable-sdltest --disable-examples --disable-doc
            make install-pkgconfigDATA >install.out 2>&1 || { tail -20 install.out >&2; exit 1; }
            ;;
        mpg123) configure_host --disable-components --enable-libmpg123 --with-cpu=x86-64 --with-audio=dummy --with-default-audio=dummy ;;
        lz4)
            make -C lib -j"$jobs" CC="$triple-gcc-posix" AR="$triple-ar" liblz4.a >make.out 2>&1 ||
                { tail -40 make.out >&2; exit 1; }
            cp lib/liblz4.a "$prefix/lib/"
            cp lib/lz4.h lib/lz4hc.h lib/lz4frame.h "$prefix/include/"
            ;;
    esac
done

printf '%s' "$stamp_text" >"$prefix/.versions"
echo "windows-deps: done"
