#!/bin/bash
# Cross-builds the libraries of the Windows build (x86_64, static) from
# Debian's source packages, into a cached prefix, and prints that prefix.
#
#   tools/windows-deps.sh            # build if needed; the prefix on stdout
#   JOBS=2 tools/windows-deps.sh     # parallel make/cmake jobs (default nproc)
#
# Libraries: zlib, libogg, flac, libvorbis, opus, mpg123, lame, libsndfile,
# libsoxr, libzip, pugixml and googletest, as static libraries for
# x86_64-w64-mingw32 (g++-mingw-w64-x86-64-posix), with cmake/mingw-w64.cmake.
#
# Sources come from `apt-get source` through a private apt configuration: a
# copy of this machine's own source entries with their deb-src twins, and
# private lists and cache; the system's apt configuration is not touched.
#
# Cache (VELM_CACHE, default ${XDG_CACHE_HOME:-$HOME/.cache}/velmora):
#   apt/                     the private apt configuration, lists and cache
#   sources/                 the downloaded source packages
#   win64-deps-<key>/        the prefix; <key> hashes this script, the
#                            toolchain file, the compiler's version and the
#                            source versions, so a change to any rebuilds
# A finished prefix holds .complete; a run that stopped half-way resumes at the
# first library not yet installed. The apt lists are refreshed when a day old
# (VELM_DEPS_UPDATE=1: now; =0: never).
set -euo pipefail

here=$(cd "$(dirname "$0")" && pwd)
root=$(dirname "$here")
toolchain=$root/cmake/mingw-w64.cmake
triple=x86_64-w64-mingw32
JOBS=${JOBS:-$(nproc 2>/dev/null || echo 2)}
cache=${VELM_CACHE:-${XDG_CACHE_HOME:-${HOME:-/tmp}/.cache}/velmora}

# The source packages, in build order (each library after those it uses).
LIBS="zlib libogg flac libvorbis opus mpg123 lame libsndfile libsoxr libzip pugixml googletest"
# What the build runs on this machine.
TOOLS="g++-mingw-w64-x86-64-posix gcc-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 mingw-w64-x86-64-dev
  dpkg-dev cmake make pkg-config autoconf automake libtool patch xz-utils bzip2"

say() { echo "windows-deps: $*" >&2; }
die() { echo "windows-deps: error: $*" >&2; exit 1; }

if ! "$here/install-deps.sh" $TOOLS >&2; then
  die "the tools above are needed to cross-build the Windows libraries"
fi

mkdir -p "$cache" || die "cannot create the cache folder $cache (set VELM_CACHE)"
exec 9>"$cache/windows-deps.lock"
if ! flock -n 9; then
  say "waiting for another windows-deps.sh to finish ($cache/windows-deps.lock)"
  flock 9
fi

# --- The private apt configuration -------------------------------------------
apt_dir=$cache/apt
mkdir -p "$apt_dir/sources.list.d" "$apt_dir/lists/partial" "$apt_dir/cache/archives/partial"
APT_OPTS=(-o "Dir::Etc::sourcelist=$apt_dir/sources.list"
          -o "Dir::Etc::sourceparts=$apt_dir/sources.list.d"
          -o "Dir::State::Lists=$apt_dir/lists"
          -o "Dir::Cache=$apt_dir/cache"
          -o "Dir::Cache::archives=$apt_dir/cache/archives"
          -o "APT::Get::List-Cleanup=false")
# As root, apt would download as _apt, who cannot write in a private folder
# (it then warns and downloads as root).
[ "$(id -u)" = 0 ] && APT_OPTS+=(-o "APT::Sandbox::User=root")

# The machine's entries, each with source entries: deb822 files get deb-src
# added to their Types, one-line files a deb-src line after each deb line.
etc_apt=$(apt-config shell x Dir::Etc/d | sed -n "s/^x='\(.*\)'$/\1/p")
etc_apt=${etc_apt:-/etc/apt/}
main_list=$(apt-config shell x Dir::Etc::sourcelist/f | sed -n "s/^x='\(.*\)'$/\1/p")
parts=$(apt-config shell x Dir::Etc::sourceparts/d | sed -n "s/^x='\(.*\)'$/\1/p")
main_list=${main_list:-${etc_apt}sources.list}
parts=${parts:-${etc_apt}sources.list.d/}
new_conf=$apt_dir/sources.new
rm -rf "$new_conf" && mkdir -p "$new_conf/parts"
one_line_to_src() {
  awk '/^[ \t]*deb[ \t]/ { print; src = $0; sub(/deb/, "deb-src", src); print src; next }
       /^[ \t]*deb-src[ \t]/ { next }
       { print }' "$1"
}
if [ -f "$main_list" ]; then one_line_to_src "$main_list" > "$new_conf/sources.list"; else : > "$new_conf/sources.list"; fi
found=0
[ -s "$new_conf/sources.list" ] && grep -q '^[ \t]*deb-src' "$new_conf/sources.list" && found=1
for f in "$parts"*.list "$parts"*.sources; do
  [ -f "$f" ] || continue
  case $f in
    *.list) one_line_to_src "$f" > "$new_conf/parts/$(basename "$f")" ;;
    *.sources)
      awk 'tolower($1) == "types:" {
             has = 0; for (i = 2; i <= NF; i++) if ($i == "deb-src") has = 1
             if (!has) $0 = $0 " deb-src"
           }
           { print }' "$f" > "$new_conf/parts/$(basename "$f")" ;;
  esac
  found=1
done
[ "$found" = 1 ] || die "no apt source entries found in $main_list or $parts"
changed=0
if ! cmp -s "$new_conf/sources.list" "$apt_dir/sources.list" ||
   ! diff -r -q "$new_conf/parts" "$apt_dir/sources.list.d" >/dev/null 2>&1; then
  changed=1
  cp "$new_conf/sources.list" "$apt_dir/sources.list"
  rm -rf "$apt_dir/sources.list.d" && cp -r "$new_conf/parts" "$apt_dir/sources.list.d"
fi
rm -rf "$new_conf"

have_lists() { ls "$apt_dir/lists/"*_Sources* >/dev/null 2>&1; }
update=${VELM_DEPS_UPDATE:-}
if [ -z "$update" ]; then
  update=0
  if [ "$changed" = 1 ] || ! have_lists || [ -n "$(find "$apt_dir/lists" -maxdepth 0 -mmin +1440)" ]; then
    update=1
  fi
fi
if [ "$update" = 1 ]; then
  say "refreshing the private apt lists (source entries)"
  if apt-get "${APT_OPTS[@]}" -q update > "$apt_dir/update.log" 2>&1; then
    touch "$apt_dir/lists"
  elif have_lists; then
    say "warning: apt-get update failed (see $apt_dir/update.log); using the lists of an earlier run"
  else
    cat "$apt_dir/update.log" >&2
    die "apt-get update with the private source entries failed: the Debian archive must be reachable"
  fi
fi
have_lists || die "the private apt lists hold no source index (see $apt_dir/update.log)"

# --- Versions and the cache key -----------------------------------------------
# The candidate version of each source package, then every version that the
# lists know (newest first), to fall back on when a suite's files are missing.
declare -A candidate
print_dsc() { sed -n "s/^'[^']*' \([^_ ]*\)_\([^ ]*\)\.dsc .*/\1 \2/p"; }
while read -r lib v; do
  candidate[$lib]=$v
done < <(apt-get "${APT_OPTS[@]}" -qq source --only-source --print-uris $LIBS 2>/dev/null | print_dsc)
for lib in $LIBS; do # one at a time when one of them spoilt the list
  [ -n "${candidate[$lib]:-}" ] && continue
  out=$(apt-get "${APT_OPTS[@]}" -qq source --only-source --print-uris "$lib" 2>&1) || true
  v=$(printf '%s\n' "$out" | print_dsc | sed -n "s/^$lib //p" | head -n 1)
  [ -n "$v" ] || die "apt knows no source package '$lib' in the private lists ($apt_dir/sources.list.d): $out"
  candidate[$lib]=$v
done
candidate_version() { echo "${candidate[$1]:-}"; }
all_versions() { # with their epochs, as apt-get source LIB=VERSION wants them
  apt-cache "${APT_OPTS[@]}" showsrc --only-source "$1" 2>/dev/null |
    sed -n 's/^Version: //p' | sort -u | sort -r -V
}
compiler=$triple-g++-posix
command -v "$compiler" >/dev/null || die "$compiler not found"
versions=""
for lib in $LIBS; do
  v=$(candidate_version "$lib")
  versions="$versions$lib $v"$'\n'
done
key=$( { cat "$0" "$toolchain"; "$compiler" --version | head -n 1
         dpkg-query -W -f='${Package} ${Version}\n' g++-mingw-w64-x86-64-posix \
           mingw-w64-x86-64-dev binutils-mingw-w64-x86-64 2>/dev/null || true
         printf '%s' "$versions"; } | sha256sum | cut -c1-16)
prefix=$cache/win64-deps-$key
if [ -f "$prefix/.complete" ]; then
  say "up to date: $prefix"
  echo "$prefix"
  exit 0
fi

# --- Building -------------------------------------------------------------------
start=$(date +%s)
work=$cache/work-$key
mkdir -p "$prefix/.stamps" "$work" "$cache/sources"
logs=$work/logs
mkdir -p "$logs"
say "building into $prefix (JOBS=$JOBS; logs in $logs)"

export CC=$triple-gcc-posix CXX=$triple-g++-posix AR=$triple-ar RANLIB=$triple-ranlib
export STRIP=$triple-strip WINDRES=$triple-windres RC=$triple-windres
export CFLAGS="-O2" CXXFLAGS="-O2" CPPFLAGS="-I$prefix/include" LDFLAGS="-L$prefix/lib"
export PKG_CONFIG_LIBDIR=$prefix/lib/pkgconfig PKG_CONFIG_PATH=
unset PKG_CONFIG_SYSROOT_DIR CMAKE_PREFIX_PATH || true
mkdir -p "$PKG_CONFIG_LIBDIR"

# The suites of the source entries (fallbacks: `apt-get source LIB/SUITE`).
suites() {
  { sed -n 's/^[Ss]uites:[ \t]*//p' "$apt_dir"/sources.list.d/*.sources 2>/dev/null
    cat "$apt_dir/sources.list" "$apt_dir"/sources.list.d/*.list 2>/dev/null |
      sed 's/\[[^]]*\]//' | awk '$1 == "deb-src" { print $3 }'; } | tr ' ' '\n' | sed '/^$/d' | awk '!seen[$0]++'
}

# complete DIR: the .dsc in DIR and every file it names are there. A signature
# (.asc) that a .dsc names but the archive lacks is not needed: apt checked
# each file against the signed index.
complete() {
  local dsc f
  dsc=$(ls "$1"/*.dsc 2>/dev/null | head -n 1)
  [ -n "$dsc" ] || return 1
  while read -r f; do
    case $f in *.asc) continue ;; esac
    [ -f "$1/$f" ] || return 1
  done < <(sed -n '/^Files:/,/^[^ ]/s/^ [0-9a-f]* [0-9]* \(.*\)$/\1/p' "$dsc")
}

# fetch LIB: downloads the source package (unless kept from an earlier run) and
# unpacks it, Debian's patches applied, into $work/src-LIB; sets $src. The
# candidate version comes first; when some of its files cannot be fetched (a
# suite's pool may lack them), every other version the lists know, then the
# package as each suite has it.
fetch() {
  local lib=$1 dir t v tmp dsc
  dir=$cache/sources/${lib}_${candidate[$lib]}
  if ! [ -f "$dir/.downloaded" ]; then
    dir=""
    tmp=$cache/sources/.download
    for t in "$lib" $(all_versions "$lib" | sed "s/^/$lib=/") $(suites | sed "s|^|$lib/|"); do
      rm -rf "$tmp" && mkdir -p "$tmp"
      (cd "$tmp" && apt-get "${APT_OPTS[@]}" -q source --only-source --download-only "$t") >> "$logs/$lib.log" 2>&1 || true
      if complete "$tmp"; then
        v=$(sed -n 's/^Version: //p' "$(ls "$tmp"/*.dsc | head -n 1)")
        dir=$cache/sources/${lib}_${v#*:}
        rm -rf "$dir" && mv "$tmp" "$dir" && touch "$dir/.downloaded"
        break
      fi
      say "$lib ($t): some files of the source package could not be downloaded; trying another version"
    done
    rm -rf "$tmp"
    [ -n "$dir" ] || die "$lib: no version of the source package could be downloaded (see $logs/$lib.log)"
  fi
  dsc=$(ls "$dir"/*.dsc | head -n 1)
  v=$(sed -n 's/^Version: //p' "$dsc")
  src=$work/src-$lib
  rm -rf "$src"
  if ! dpkg-source -x "$dsc" "$src" >> "$logs/$lib.log" 2>&1; then
    # dpkg-source may want every file the .dsc names: unpack by hand, the
    # orig tarball, then debian/, then the patch series.
    manual_unpack "$dir" "$src" >> "$logs/$lib.log" 2>&1 ||
      die "$lib $v: cannot unpack the source package (see $logs/$lib.log)"
  fi
  echo "$lib $v" >> "$prefix/.versions.tmp"
}

manual_unpack() {
  local dir=$1 dest=$2 t
  rm -rf "$dest" "$dest.tmp" && mkdir -p "$dest.tmp"
  t=$(ls "$dir"/*.orig.tar.* | grep -v '\.asc$' | head -n 1)
  tar -xf "$t" -C "$dest.tmp"
  # The upstream tarball has one top folder (usually).
  if [ "$(ls -A "$dest.tmp" | wc -l)" = 1 ] && [ -d "$dest.tmp/$(ls -A "$dest.tmp")" ]; then
    mv "$dest.tmp/$(ls -A "$dest.tmp")" "$dest" && rmdir "$dest.tmp"
  else
    mv "$dest.tmp" "$dest"
  fi
  for t in "$dir"/*.debian.tar.*; do
    [ -f "$t" ] && tar -xf "$t" -C "$dest"
  done
  if [ -f "$dest/debian/patches/series" ]; then
    while read -r p _; do
      case $p in ''|'#'*) continue ;; esac
      patch -d "$dest" -p1 -N < "$dest/debian/patches/$p"
    done < "$dest/debian/patches/series"
  fi
}

run() { # run LIB CMD...: logs, and on failure shows the log's end
  local lib=$1; shift
  echo "+ $*" >> "$logs/$lib.log"
  if ! "$@" >> "$logs/$lib.log" 2>&1; then
    tail -n 40 "$logs/$lib.log" >&2
    die "$lib: '$*' failed (whole log: $logs/$lib.log)"
  fi
}

cmake_lib() { # cmake_lib LIB [SOURCE-SUBDIR] -- CMAKE-OPTIONS...
  local lib=$1 sub=. ; shift
  if [ $# -gt 0 ] && [ "$1" != "--" ]; then sub=$1; shift; fi
  [ $# -gt 0 ] && shift
  run "$lib" cmake -S "$src/$sub" -B "$work/build-$lib" \
    -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DVELM_WIN_DEPS="$prefix" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$prefix" -DCMAKE_INSTALL_LIBDIR=lib \
    -DBUILD_SHARED_LIBS=OFF -DBUILD_TESTING=OFF "$@"
  run "$lib" cmake --build "$work/build-$lib" -j"$JOBS"
  run "$lib" cmake --install "$work/build-$lib"
}

autotools_lib() { # autotools_lib LIB CONFIGURE-OPTIONS...
  local lib=$1; shift
  mkdir -p "$work/build-$lib"
  (cd "$work/build-$lib" && run "$lib" "$src/configure" --host=$triple --prefix="$prefix" \
     --enable-static --disable-shared "$@")
  run "$lib" make -C "$work/build-$lib" -j"$JOBS"
  run "$lib" make -C "$work/build-$lib" install
}

build_zlib() {
  # Debian's tarball has no win32/, which zlib's CMake build for Windows
  # needs; its configure script knows mingw from CHOST.
  cp -r "$src" "$work/build-zlib"
  (cd "$work/build-zlib" && CHOST=$triple run zlib ./configure --static --prefix="$prefix")
  run zlib make -C "$work/build-zlib" -j"$JOBS" libz.a
  run zlib make -C "$work/build-zlib" install
}
build_libogg() { cmake_lib libogg -- -DINSTALL_DOCS=OFF; }
build_flac() {
  cmake_lib flac -- -DBUILD_PROGRAMS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_DOCS=OFF -DBUILD_CXXLIBS=OFF \
    -DINSTALL_MANPAGES=OFF -DWITH_OGG=ON -DWITH_FORTIFY_SOURCE=OFF -DWITH_STACK_PROTECTOR=OFF
  # Without FLAC__NO_DLL, FLAC's headers declare its functions dllimport.
  sed -i 's/^Cflags: .*/& -DFLAC__NO_DLL/' "$prefix/lib/pkgconfig/flac.pc"
}
build_libvorbis() { cmake_lib libvorbis; }
build_opus() {
  # Its configure adds -D_FORTIFY_SOURCE=2, which on mingw-w64 needs libssp.
  CFLAGS="$CFLAGS -D_FORTIFY_SOURCE=0" autotools_lib opus --disable-doc --disable-extra-programs
}
build_mpg123() {
  autotools_lib mpg123 --with-audio=dummy --with-default-audio=dummy --enable-modules=no \
    --enable-network=no --with-cpu=x86-64
}
build_lame() {
  autotools_lib lame --disable-frontend --disable-decoder --disable-gtktest --disable-analyzer-hooks
  # lame installs no pkg-config file; libsndfile finds it by name.
}
build_libsndfile() {
  cmake_lib libsndfile -- -DBUILD_PROGRAMS=OFF -DBUILD_EXAMPLES=OFF -DENABLE_CPACK=OFF \
    -DENABLE_EXTERNAL_LIBS=ON -DENABLE_MPEG=ON -DINSTALL_MANPAGES=OFF -DBUILD_REGTEST=OFF \
    -DCMAKE_C_FLAGS="-DFLAC__NO_DLL"
}
build_libsoxr() {
  cmake_lib libsoxr -- -DBUILD_TESTS=OFF -DBUILD_EXAMPLES=OFF -DWITH_OPENMP=OFF -DWITH_LSR_BINDINGS=OFF
  # Its CMake build installs no soxr.pc on Windows.
  local v
  v=$(sed -n 's/^#define SOXR_THIS_VERSION_STR *"\(.*\)"/\1/p' "$prefix/include/soxr.h")
  [ -f "$prefix/lib/pkgconfig/soxr.pc" ] || cat > "$prefix/lib/pkgconfig/soxr.pc" <<EOF
prefix=$prefix
libdir=\${prefix}/lib
includedir=\${prefix}/include

Name: soxr
Description: High quality, one-dimensional sample-rate conversion library
Version: ${v:-0.1.3}
Libs: -L\${libdir} -lsoxr
Cflags: -I\${includedir}
EOF
}
build_libzip() {
  cmake_lib libzip -- -DENABLE_BZIP2=OFF -DENABLE_LZMA=OFF -DENABLE_ZSTD=OFF -DENABLE_GNUTLS=OFF \
    -DENABLE_MBEDTLS=OFF -DENABLE_OPENSSL=OFF -DENABLE_COMMONCRYPTO=OFF -DENABLE_WINDOWS_CRYPTO=OFF \
    -DBUILD_TOOLS=OFF -DBUILD_REGRESS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_DOC=OFF
}
build_pugixml() { cmake_lib pugixml -- -DPUGIXML_BUILD_TESTS=OFF; }
build_googletest() { cmake_lib googletest -- -DINSTALL_GTEST=ON -DBUILD_GMOCK=ON; }

rm -f "$prefix/.versions.tmp"
for lib in $LIBS; do
  if [ -f "$prefix/.stamps/$lib" ]; then
    cat "$prefix/.stamps/$lib" >> "$prefix/.versions.tmp"
    continue
  fi
  t0=$(date +%s)
  : > "$logs/$lib.log"
  fetch "$lib"
  "build_$lib"
  tail -n 1 "$prefix/.versions.tmp" > "$prefix/.stamps/$lib"
  say "$lib $(cut -d' ' -f2 "$prefix/.stamps/$lib"): $(( $(date +%s) - t0 )) s"
  rm -rf "$work/src-$lib" "$work/build-$lib"
done

# Static link lines: CMake 3.25's pkg_check_modules cannot ask pkg-config for
# --static, so each .pc file's Libs.private and Requires.private are folded
# into Libs and Requires.
for pc in "$prefix"/lib/pkgconfig/*.pc; do
  awk '
    /^Libs\.private:/     { sub(/^Libs\.private:[ \t]*/, ""); lp = lp " " $0; next }
    /^Requires\.private:/ { sub(/^Requires\.private:[ \t]*/, ""); rp = rp (rp == "" ? "" : ", ") $0; next }
    { lines[++n] = $0 }
    END {
      for (i = 1; i <= n; i++) {
        l = lines[i]
        if (l ~ /^Libs:/ && lp != "") l = l lp
        if (l ~ /^Requires:/ && rp != "") { l = l (l ~ /^Requires:[ \t]*$/ ? "" : ", ") rp; rp = "" }
        print l
      }
      if (rp != "") print "Requires: " rp
    }' "$pc" > "$pc.new"
  mv "$pc.new" "$pc"
done
# libtool archives carry absolute paths and nothing a CMake build needs.
find "$prefix/lib" -name '*.la' -delete
# Nor are the programs and documents some of them install.
rm -rf "$prefix/bin" "$prefix/doc" "$prefix/share"

mv "$prefix/.versions.tmp" "$prefix/VERSIONS"
rm -rf "$work"
touch "$prefix/.complete"
say "built in $(( $(date +%s) - start )) s: $prefix ($(du -sh "$prefix" | cut -f1))"
echo "$prefix"
