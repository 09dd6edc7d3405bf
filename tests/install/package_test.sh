#!/usr/bin/env bash
# Builds the Debian packages as a packager would (the package preset, then cpack), runs lintian on
# each, unpacks them into a scratch root and checks what a user of the packages gets: the programs
# run, the manual pages render, a consumer builds against the -dev package through
# find_package(recio) and through pkg-config, and the Python package imports and reads.
#
#   package_test.sh SOURCE_DIR WORK_DIR [CXX_COMPILER [CMAKE [CPACK]]]
#
# WORK_DIR keeps the packaging build between runs, so that a rerun only rebuilds what changed.
set -euo pipefail

source_dir=$(cd "$1" && pwd)
work=$2
cxx=${3:-c++}
cmake=${4:-cmake}
cpack=${5:-cpack}

# shellcheck source=installed_checks.sh
source "$(dirname "$0")/installed_checks.sh"

mkdir -p "$work"
work=$(cd "$work" && pwd)
build=$work/build
root=$work/root
tmp=$work/tmp
rm -rf "$root" "$tmp"
mkdir -p "$root" "$tmp"

echo "== packaging build in $build"
export RECIO_PACKAGE_MAINTAINER="recio package test <package-test@recio.invalid>"
(cd "$source_dir" && "$cmake" --preset package -B "$build" -DCMAKE_CXX_COMPILER="$cxx") \
  > "$tmp/configure.log" 2>&1 || { cat "$tmp/configure.log" >&2; echo "FAIL: configure" >&2; exit 1; }
"$cmake" --build "$build" --parallel 4 > "$tmp/build.log" 2>&1 ||
  { tail -n 40 "$tmp/build.log" >&2; echo "FAIL: build" >&2; exit 1; }
rm -f "$build"/*.deb
(cd "$build" && "$cpack" -G DEB) > "$tmp/cpack.log" 2>&1 ||
  { cat "$tmp/cpack.log" >&2; echo "FAIL: cpack" >&2; exit 1; }

arch=$(dpkg --print-architecture)
triplet=$(dpkg-architecture -qDEB_HOST_MULTIARCH)
# cpack_value NAME: a variable of the packaging build's CPack configuration.
cpack_value() {
  sed -n "s/^set($1 \"\(.*\)\")\$/\1/p" "$build/CPackConfig.cmake"
}
version=$(cpack_value CPACK_PACKAGE_VERSION)
full_version=$version-$(cpack_value CPACK_DEBIAN_PACKAGE_RELEASE)
# The programs, the shared library (its package named after the soname) and the development files.
soversion=$(cpack_value CPACK_DEBIAN_RUNTIME_PACKAGE_NAME)
soversion=${soversion#librecio}
[[ -n $version && -n $soversion ]] ||
  { echo "FAIL: no version or runtime package in CPackConfig.cmake" >&2; exit 1; }
runtime=librecio$soversion
programs_deb=$build/recio_${full_version}_${arch}.deb
runtime_deb=$build/${runtime}_${full_version}_${arch}.deb
dev_deb=$build/librecio-dev_${full_version}_${arch}.deb
python_deb=$build/python3-recio_${full_version}_${arch}.deb
debs=("$programs_deb" "$runtime_deb" "$dev_deb" "$python_deb")
expect_eq "packages made" "$(printf '%s\n' "${debs[@]}" | sort)" "$(printf '%s\n' "$build"/*.deb)"
for deb in "${debs[@]}"; do
  [[ -f $deb ]] || { echo "FAIL: $deb was not made" >&2; exit 1; }
done

# ---------------------------------------------------------------------------------------------
echo "== lintian"
for deb in "${debs[@]}"; do
  # Overridden tags are not shown; an error or a warning is a failure. (As root lintian says so
  # on standard error; that line is not a finding.)
  # lintian leaves cache files in TMPDIR: keep them in the work directory.
  mkdir -p "$tmp/lintian"
  TMPDIR=$tmp/lintian lintian --pedantic "$deb" > "$tmp/lintian.out" 2> "$tmp/lintian.err" || true
  grep -v 'running with root privileges' "$tmp/lintian.err" >&2 || true
  cat "$tmp/lintian.out"
  if grep -qE '^[EW]: ' "$tmp/lintian.out"; then
    fail "lintian reports errors or warnings on $(basename "$deb") (above)"
  fi
done

# What lintian does not judge: dependencies worked out from the binaries, the -dev package tied to
# its library, and where the files are.
for deb in "$programs_deb" "$runtime_deb" "$python_deb"; do
  depends=$(dpkg-deb -f "$deb" Depends)
  [[ $depends == *libc6* && $depends == *libstdc++6* ]] ||
    fail "$(basename "$deb"): Depends [$depends] lacks libc6 or libstdc++6 (no dpkg-shlibdeps?)"
done
expect_eq "librecio-dev Depends" "$runtime (= $full_version)" "$(dpkg-deb -f "$dev_deb" Depends)"
expect_eq "librecio-dev Section" libdevel "$(dpkg-deb -f "$dev_deb" Section)"
expect_eq "$runtime shlibs" "librecio $soversion $runtime (>= $full_version)" \
  "$(dpkg-deb -I "$runtime_deb" shlibs)"
dev_files=$(dpkg-deb -c "$dev_deb")
for f in pkgconfig/recio.pc cmake/recio/recioConfig.cmake "librecio.so -> librecio.so.$soversion"; do
  grep -qF " ./usr/lib/$triplet/$f" <<< "$dev_files" || fail "librecio-dev has no /usr/lib/$triplet/$f"
done
grep -qF " ./usr/lib/$triplet/librecio.so.$soversion -> " <<< "$(dpkg-deb -c "$runtime_deb")" ||
  fail "$runtime has no /usr/lib/$triplet/librecio.so.$soversion"

# ---------------------------------------------------------------------------------------------
echo "== the packages unpacked into $root"
for deb in "${debs[@]}"; do
  dpkg -x "$deb" "$root"
done
# The hardening the packaging build adds (-fstack-protector-strong, -D_FORTIFY_SOURCE=2,
# -z relro -z now): read off each packaged binary. The stack protector shows as the call to
# __stack_chk_fail, fortification as checked C library calls (__memcpy_chk and the like), and
# full RELRO as a read-only relocation segment with BIND_NOW.
python_dir=$root/usr/lib/python3/dist-packages
python_module=$(compgen -G "$python_dir/recio/_recio.*.so" || echo "$python_dir/recio/_recio.so")
for binary in "$root/usr/bin/mkbnd" "$root/usr/bin/rsum" \
              "$root/usr/lib/$triplet/librecio.so.$version" "$python_module"; do
  name=${binary#"$root"}
  if [[ ! -f $binary ]]; then
    fail "$name is not in the packages"
    continue
  fi
  dynamic=$(readelf -dW "$binary")
  grep -qE '\(FLAGS\).*BIND_NOW|\(FLAGS_1\).*NOW' <<< "$dynamic" || fail "$name: no BIND_NOW"
  readelf -lW "$binary" | grep -q GNU_RELRO || fail "$name: no GNU_RELRO segment"
  imports=$(readelf --dyn-syms -W "$binary" | awk '$7 == "UND" { print $8 }')
  grep -q '^__stack_chk_fail@' <<< "$imports" || fail "$name: no stack protector (__stack_chk_fail)"
  grep -qE '^__[a-z_]+_chk@' <<< "$(grep -v '^__stack_chk_fail@' <<< "$imports")" ||
    fail "$name: no fortified call (__*_chk)"
done

mkdir -p "$tmp/run" && cd "$tmp/run"
check_programs "$root/usr/bin" "$version"
"$root/usr/bin/rsum" --version | grep -q '^License MIT' || fail "rsum --version names no licence"

if command -v man > /dev/null; then
  for page in mkbnd rsum; do
    file=$root/usr/share/man/man1/$page.1.gz
    check_rendered_page "$file" "$page" "$tmp/$page.txt"
    grep -q "MIT licence" "$tmp/$page.txt" || fail "$page.1.gz renders no licence line"
  done
fi

[[ -f $python_dir/recio/__init__.py && -f $python_dir/recio/py.typed ]] ||
  fail "python3-recio has no package recio in /usr/lib/python3/dist-packages"
expect_eq "python3-recio read" "[1.5e-05, 1000.0, 7.0, 7.0]" \
  "$(PYTHONPATH=$python_dir /usr/bin/python3 -c \
       'import recio; print(recio.read(b"1.5D-05 1.0+3 2*7").tolist())' 2>&1)"

# ---------------------------------------------------------------------------------------------
echo "== consumer through the -dev package's CMake package"
expected="0.1 1.E+7 3e-1 9.007199254740992E+15"
generator=()
command -v ninja > /dev/null && generator=(-G Ninja)
if "$cmake" -S "$source_dir/tests/consumer" -B "$tmp/consumer" "${generator[@]}" \
     -DCMAKE_PREFIX_PATH="$root/usr" -DCMAKE_CXX_COMPILER="$cxx" > "$tmp/consumer.log" 2>&1 &&
   "$cmake" --build "$tmp/consumer" --target conversions >> "$tmp/consumer.log" 2>&1; then
  expect_eq "find_package consumer output" "$expected" "$("$tmp/consumer/conversions")"
  grep -q "recio_DIR:PATH=$root/usr/lib/$triplet/cmake/recio" "$tmp/consumer/CMakeCache.txt" ||
    fail "find_package(recio) found a package outside the unpacked root"
else
  tail -n 30 "$tmp/consumer.log" >&2
  fail "consumer with find_package(recio) did not build against the -dev package"
fi

if command -v pkg-config > /dev/null; then
  echo "== consumer through the -dev package's recio.pc"
  export PKG_CONFIG_PATH=$root/usr/lib/$triplet/pkgconfig
  expect_eq "recio.pc includedir" "$root/usr/include" \
    "$(realpath -m "$(pkg-config --variable=includedir recio)")"
  # shellcheck disable=SC2046
  if "$cxx" -std=c++20 $(pkg-config --cflags recio) "$source_dir/tests/consumer/conversions.cpp" \
       -o "$tmp/consumer-pc" $(pkg-config --libs recio) 2> "$tmp/pc.err"; then
    expect_eq "pkg-config consumer output" "$expected" \
      "$(LD_LIBRARY_PATH=$root/usr/lib/$triplet "$tmp/consumer-pc")"
  else
    cat "$tmp/pc.err" >&2
    fail "consumer with pkg-config --cflags --libs recio did not build against the -dev package"
  fi
fi

finish_checks "package test"
