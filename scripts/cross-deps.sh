#!/usr/bin/env bash
# Cross-builds the libraries Debian ships only for Linux (libsodium, libzip)
# for the win32 target, from Debian's own source packages, into a cache folder
# outside the repository. Once per machine and version: a stamp file marks
# each finished build, and a second run only checks the stamps.
#
#   scripts/cross-deps.sh            build what is missing, print the prefix
#   scripts/cross-deps.sh --prefix   only print the prefix
#
# The prefix is $TAMO_CROSS_CACHE/x86_64-w64-mingw32 (TAMO_CROSS_CACHE
# defaults to ${XDG_CACHE_HOME:-~/.cache}/tamo-cross); CMake's cache variable
# TAMO_CROSS_PREFIX has the same default.
#
# `apt-get source` needs deb-src entries, which the machine usually lacks. The
# script derives them from the machine's Debian entries into a temporary
# folder that apt reads through Dir::Etc options for these calls only; the
# folder is removed on exit and /etc/apt is never touched.
set -euo pipefail

host=x86_64-w64-mingw32
toolchain="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/cmake/mingw-w64.cmake"
cache="${TAMO_CROSS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/tamo-cross}"
prefix="$cache/$host"

if [[ "${1:-}" == "--prefix" ]]; then
  echo "$prefix"
  exit 0
fi

die() { echo "cross-deps: $*" >&2; exit 1; }

# The source version Debian builds the installed/candidate binary from.
source_version() {
  apt-cache show --no-all-versions "$1" 2>/dev/null | awk '
    /^Source:/ && $3 != "" { gsub(/[()]/, "", $3); src = $3 }
    /^Version:/ { ver = $2 }
    END { print (src != "" ? src : ver) }'
}

# name:binary package that names the version
packages=(libsodium:libsodium-dev libzip:libzip-dev)

todo=()
for entry in "${packages[@]}"; do
  name="${entry%%:*}"
  version="$(source_version "${entry#*:}")"
  [[ -n "$version" ]] || die "apt-cache knows no ${entry#*:}"
  [[ -f "$prefix/stamps/$name-$version" ]] || todo+=("$name=$version")
done
if [[ ${#todo[@]} -eq 0 ]]; then
  echo "$prefix"
  exit 0
fi

for tool in "$host-gcc-posix" "$host-g++-posix" "$host-ar" "$host-ranlib" dpkg-source make cmake; do
  command -v "$tool" >/dev/null || die "$tool is missing (scripts/install-deps.sh installs it)"
done
[[ -f "/usr/$host/include/zlib.h" ]] || die "mingw zlib is missing (libz-mingw-w64-dev)"

sudo_cmd=()
[[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)

work="$(mktemp -d "${TMPDIR:-/tmp}/tamo-cross.XXXXXX")"
trap 'rm -rf "$work"' EXIT
chmod 755 "$work"  # apt downloads as the _apt user

# deb-src twins of the machine's Debian entries, deb822 and one-line forms.
mkdir -p "$work/apt/sources.list.d"
for f in /etc/apt/sources.list.d/*.sources; do
  [[ -f "$f" ]] || continue
  awk 'BEGIN { RS = ""; ORS = "\n\n" }
       /URIs:[^\n]*debian/ && /Types:[^\n]*deb/ { sub(/Types:[^\n]*/, "Types: deb-src"); print }' \
    "$f" >"$work/apt/sources.list.d/$(basename "$f")"
done
for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
  [[ -f "$f" ]] || continue
  sed -n 's/^[[:space:]]*deb[[:space:]]\(.*debian.*\)/deb-src \1/p' "$f" >>"$work/apt/sources.list.d/debian-src.list"
done
grep -qs 'deb-src' "$work"/apt/sources.list.d/* || die "no Debian entry in /etc/apt to derive deb-src from"

apt_opts=(
  -o "Dir::Etc::sourcelist=/dev/null"
  -o "Dir::Etc::sourceparts=$work/apt/sources.list.d"
  -o "APT::Get::List-Cleanup=0"
)
echo "cross-deps: fetching sources: ${todo[*]}"
"${sudo_cmd[@]}" apt-get "${apt_opts[@]}" update -qq
cd "$work"
apt-get "${apt_opts[@]}" -o APT::Sandbox::User=root source -qq "${todo[@]}" >/dev/null

export CC="$host-gcc-posix" CXX="$host-g++-posix" AR="$host-ar" RANLIB="$host-ranlib"
jobs="${TAMO_CROSS_JOBS:-2}"

build_libsodium() {
  local dir="$1"
  (
    cd "$dir"
    [[ -x configure ]] || autoreconf -fi
    ./configure --quiet --host="$host" --prefix="$prefix" --disable-shared --enable-static \
      --disable-dependency-tracking --with-pic=no
    make -j"$jobs"
    make install
  )
}

build_libzip() {
  local dir="$1"
  # Only deflate (mingw's zlib); no crypto back-end, no tools, no tests.
  cmake -S "$dir" -B "$dir/build-$host" -G "Unix Makefiles" -Wno-dev \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_BUILD_TYPE=Release \
    -DCMAKE_INSTALL_PREFIX="$prefix" -DBUILD_SHARED_LIBS=OFF \
    -DENABLE_BZIP2=OFF -DENABLE_LZMA=OFF -DENABLE_ZSTD=OFF \
    -DENABLE_COMMONCRYPTO=OFF -DENABLE_GNUTLS=OFF -DENABLE_MBEDTLS=OFF -DENABLE_OPENSSL=OFF \
    -DENABLE_WINDOWS_CRYPTO=OFF \
    -DBUILD_TOOLS=OFF -DBUILD_REGRESS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_DOC=OFF
  cmake --build "$dir/build-$host" -j"$jobs"
  cmake --install "$dir/build-$host"
}

mkdir -p "$prefix/stamps"
for item in "${todo[@]}"; do
  name="${item%%=*}"
  version="${item#*=}"
  upstream="${version#*:}"
  upstream="${upstream%-*}"
  dir="$work/$name-$upstream"
  [[ -d "$dir" ]] || die "apt-get source did not unpack $dir"
  echo "cross-deps: building $name $version for $host"
  log="$work/$name.log"
  # In the background so that errexit holds inside the build function.
  "build_$name" "$dir" >"$log" 2>&1 &
  wait $! || { tail -n 40 "$log" >&2; die "building $name failed"; }
  touch "$prefix/stamps/$name-$version"
done
echo "$prefix"
