#!/usr/bin/env bash
# Installs a built tree into a temporary prefix and checks what a user of the installation gets:
# the programs run and write what they should, the manual pages are where man looks for them and
# render without warnings, the headers compile on their own, and consumer programs (tests/consumer)
# build against the library through find_package(recio) and through pkg-config and run.
#
#   install_test.sh [--shared] BUILD_DIR SOURCE_DIR [CXX_COMPILER [CMAKE]]
#
# With --shared the source tree is first configured and built again with BUILD_SHARED_LIBS=ON,
# with BUILD_DIR's build type and sanitizer setting, and that tree is installed instead.
# RECIO_CONSUMER_FLAGS: extra compile and link flags the consumer needs (the sanitizer or coverage
# flags when the libraries were built with them).
set -euo pipefail

shared=false
if [[ ${1:-} == --shared ]]; then
  shared=true
  shift
fi
build=$1
source_dir=$2
cxx=${3:-c++}
cmake=${4:-cmake}
consumer_flags=${RECIO_CONSUMER_FLAGS:-}

tmp=$(mktemp -d "${TMPDIR:-/tmp}/recio-install-test.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
prefix=$tmp/prefix
# shellcheck source=installed_checks.sh
source "$(dirname "$0")/installed_checks.sh"
generator=()
command -v ninja > /dev/null && generator=(-G Ninja)
cache_value() { sed -n "s/^$1:[A-Z]*=//p" "$build/CMakeCache.txt"; }

if $shared; then
  echo "== shared build of $source_dir"
  shared_build=$tmp/build
  if ! { "$cmake" -S "$source_dir" -B "$shared_build" "${generator[@]}" -DBUILD_SHARED_LIBS=ON \
           -DRECIO_TESTS=OFF -DRECIO_PYTHON=OFF -DRECIO_WERROR=ON -DCMAKE_CXX_COMPILER="$cxx" \
           -DCMAKE_BUILD_TYPE="$(cache_value CMAKE_BUILD_TYPE)" \
           -DRECIO_SANITIZE="$(cache_value RECIO_SANITIZE)" &&
         "$cmake" --build "$shared_build" --parallel 4; } > "$tmp/shared-build.log" 2>&1; then
    tail -n 30 "$tmp/shared-build.log" >&2
    echo "FAIL: the shared build" >&2
    exit 1
  fi
  build=$shared_build
fi

echo "== cmake --install $build --prefix $prefix"
"$cmake" --install "$build" --prefix "$prefix" > "$tmp/install.log" || {
  cat "$tmp/install.log" >&2
  echo "FAIL: cmake --install" >&2
  exit 1
}

# ---------------------------------------------------------------------------------------------
echo "== installed tree"
libdir=
for d in lib lib64; do
  [[ -f $prefix/$d/pkgconfig/recio.pc ]] && libdir=$prefix/$d
done
[[ -n $libdir ]] || fail "no recio.pc under $prefix/lib*/pkgconfig"
libdir=${libdir:-$prefix/lib}

for f in bin/mkbnd bin/rsum; do
  [[ -x $prefix/$f ]] || fail "$f missing or not executable"
done
for f in share/man/man1/mkbnd.1 share/man/man1/rsum.1 share/doc/recio/record-conventions.md \
         share/doc/recio/LICENSE; do
  [[ -s $prefix/$f ]] || fail "$f missing or empty"
done
if $shared; then
  soname=$(ls "$libdir" | sed -n 's/^\(librecio\.so\.[0-9]*\.[0-9]*\)$/\1/p')
  [[ -n $soname && -L $libdir/librecio.so ]] ||
    fail "librecio.so and its soname link missing from $libdir"
  [[ ! -e $libdir/librecio.a ]] || fail "librecio.a installed beside the shared library"
  if [[ -n $soname ]]; then
    expect_eq "soname" "$soname" \
      "$(readelf -d "$libdir/$soname" | sed -n 's/.*Library soname: \[\(.*\)\]/\1/p')"
    # Hidden visibility: every exported name of the library is declared in an installed header.
    while read -r name; do
      grep -qw -- "$name" "$prefix"/include/recio/*.hpp || fail "librecio.so exports $name"
    done < <(nm -DC --defined-only "$libdir/$soname" |
               sed -n 's/^.* [A-Za-z] recio::\([^(]*\).*/\1/p' | sed 's/\[abi:.*//; s/.*:://' |
               sort -u)
    # The C interface: each function of recio.h exported by its plain name.
    for name in recio_read_doubles recio_read_floats recio_shortest recio_shortest_float \
                recio_free; do
      nm -D --defined-only "$libdir/$soname" | grep -qw "T $name" ||
        fail "librecio.so does not export $name"
    done
  fi
else
  [[ -s $libdir/librecio.a ]] || fail "librecio.a missing from $libdir"
  [[ ! -e $libdir/librecio.so ]] || fail "librecio.so installed by a static build"
fi
for f in recioConfig.cmake recioConfigVersion.cmake recioTargets.cmake; do
  [[ -s $libdir/cmake/recio/$f ]] || fail "cmake/recio/$f missing from $libdir"
done

# Exactly the public headers, nothing from the private source directory.
expected_headers=$(cd "$source_dir/recio/include/recio" && ls -- *.hpp *.h)
installed_headers=
if [[ -d $prefix/include/recio ]]; then
  installed_headers=$(cd "$prefix/include/recio" && ls -- *.hpp *.h)
fi
expect_eq "installed headers" "$expected_headers" "$installed_headers"
extra=$(find "$prefix/include" -type f ! -path "$prefix/include/recio/*.hpp" \
          ! -path "$prefix/include/recio/recio.h")
[[ -z $extra ]] || fail "unexpected files under include/: $extra"

# The installed package must not point back into the source or build tree.
if grep -rlF -e "$source_dir" -e "$build" "$libdir/cmake/recio" "$libdir/pkgconfig"; then
  fail "installed package files name the source or build tree (listed above)"
fi

# ---------------------------------------------------------------------------------------------
echo "== headers: self-contained, and including only each other and the standard library"
std_headers=" algorithm any array atomic bit bitset cassert cctype cerrno cfloat charconv chrono
  cinttypes climits clocale cmath compare concepts cstddef cstdint cstdio cstdlib cstring ctime
  cwchar deque exception filesystem format functional initializer_list iomanip ios iosfwd iostream
  istream iterator limits list map memory mutex new numbers numeric optional ostream queue random
  ranges ratio set source_location span sstream stack stdexcept streambuf string string_view
  system_error thread tuple type_traits typeinfo unordered_map unordered_set utility variant
  vector version "
std_headers=" $(tr -s ' \n' '  ' <<< "$std_headers") "
# The C header may include the C library's stddef.h and stdint.h.
std_headers+="stddef.h stdint.h "
# Anything outside the standard library would be a dependency that every consumer inherits.
for h in "$prefix"/include/recio/*.hpp "$prefix"/include/recio/*.h; do
  name=${h#"$prefix/include/"}
  while read -r inc; do
    case $inc in
      \"recio/*\")
        target=${inc//\"/}
        [[ -f $prefix/include/$target ]] || fail "$name includes $inc, which is not installed" ;;
      \<*\>)
        target=${inc#<}; target=${target%>}
        if [[ $std_headers != *" $target "* ]]; then
          fail "$name includes $inc, outside the standard library"
        fi ;;
      *) fail "$name has an include of unexpected form: $inc" ;;
    esac
  done < <(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*\([<"][^>"]*[>"]\).*/\1/p' "$h")
  # Alone in a translation unit, found only through the installed include directory.
  if ! echo "#include <$name>" | "$cxx" -std=c++20 -Wall -Wextra -Werror -fsyntax-only -x c++ \
         -I "$prefix/include" - 2> "$tmp/header.err"; then
    fail "$name does not compile on its own: $(head -n 5 "$tmp/header.err")"
  fi
done
# The C header as C11 too.
if ! echo "#include <recio/recio.h>" | "${CC:-cc}" -std=c11 -Wall -Wextra -pedantic -Werror \
       -fsyntax-only -x c -I "$prefix/include" - 2> "$tmp/header.err"; then
  fail "recio/recio.h does not compile as C11: $(head -n 5 "$tmp/header.err")"
fi

# ---------------------------------------------------------------------------------------------
echo "== installed mkbnd and rsum"
version=$(sed -n 's/^set(PACKAGE_VERSION "\(.*\)")$/\1/p' "$libdir/cmake/recio/recioConfigVersion.cmake")
[[ -n $version ]] || fail "no PACKAGE_VERSION in recioConfigVersion.cmake"
mkdir -p "$tmp/run" && cd "$tmp/run"
check_programs "$prefix/bin" "$version"

# ---------------------------------------------------------------------------------------------
echo "== manual pages"
for page in mkbnd rsum; do
  file=$prefix/share/man/man1/$page.1
  grep -q "^\.TH ${page^^} 1 " "$file" || fail "$page.1 has no .TH ${page^^} 1 line"
  for section in NAME SYNOPSIS DESCRIPTION "INPUT FORMAT" OUTPUT DIAGNOSTICS "EXIT STATUS" EXAMPLES; do
    grep -q "^\.SH \"\?$section\"\?\$" "$file" || fail "$page.1 has no $section section"
  done
  if command -v man > /dev/null; then
    # man finds the page through the installed tree, and it renders without roff warnings.
    found=$(MANPATH=$prefix/share/man man -w "$page" 2>/dev/null || true)
    expect_eq "man -w $page" "$file" "$found"
    check_rendered_page "$file" "$page"
  fi
done
grep -qF 'At line 122 of file mkbnd (Unit 1 "fort.1")' "$prefix/share/man/man1/mkbnd.1" ||
  fail "mkbnd.1 does not show the locus line"

# ---------------------------------------------------------------------------------------------
echo "== consumers through find_package(recio)"
consumer=$tmp/consumer
if "$cmake" -S "$source_dir/tests/consumer" -B "$consumer" "${generator[@]}" \
     -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_CXX_COMPILER="$cxx" \
     -DCMAKE_CXX_FLAGS="$consumer_flags" -DCMAKE_C_FLAGS="$consumer_flags" \
     -DCMAKE_EXE_LINKER_FLAGS="$consumer_flags" \
     -DCMAKE_SHARED_LINKER_FLAGS="$consumer_flags" > "$tmp/consumer.log" 2>&1 &&
   "$cmake" --build "$consumer" >> "$tmp/consumer.log" 2>&1; then
  expect_eq "conversions" "0.1 1.E+7 3e-1 9.007199254740992E+15" "$("$consumer/conversions")"
  expect_eq "a shared object with the library" "0.125" "$("$consumer/plugin_host")"
  expect_eq "the pure functions from several threads" "8 threads, 20000 values, 0 mismatches" \
    "$("$consumer/threads")"
  expect_eq "a C program" \
    "$(printf '3 values: 1 0.1 0.1\nfailed: bad real number "x" at line 2, column 1\n0.1')" \
    "$("$consumer/c_consumer")"

  # Every way of ending writes what unit 6 holds, then the caller's stdio and exit handler lines.
  # how | exit status | standard error
  while IFS='|' read -r how want_status want_err; do
    out=$(printf '1\n2\n' | "$consumer/ending" "$how" 2> "$tmp/ending.err" | cat) || true
    status=0
    printf '1\n2\n' | "$consumer/ending" "$how" > /dev/null 2>&1 || status=$?
    expect_eq "ending by $how: output" "$(printf ' 2\n 4\nfrom stdio\nfrom a handler')" "$out"
    expect_eq "ending by $how: exit status" "$want_status" "$status"
    expect_eq "ending by $how: standard error" "$want_err" "$(cat "$tmp/ending.err")"
  done << 'EOF'
return|0|
exit|3|
stop|0|
stop-text|0|STOP done
EOF
  # Held output that cannot be written at the return is reported, and the status becomes 2.
  status=0
  printf '1\n' | "$consumer/ending" return > /dev/full 2> "$tmp/ending.err" || status=$?
  expect_eq "return with a full disk: exit status" 2 "$status"
  grep -q "^Output held for unit 6 could not be written: " "$tmp/ending.err" ||
    fail "return with a full disk: no report on standard error: $(cat "$tmp/ending.err")"
else
  tail -n 30 "$tmp/consumer.log" >&2
  fail "consumer projects with find_package(recio) did not build"
fi
# The version check refuses an incompatible request.
if "$cmake" -S "$source_dir/tests/consumer" -B "$tmp/consumer-9" "${generator[@]}" \
     -DRECIO_REQUEST=9.0 -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_CXX_COMPILER="$cxx" \
     > /dev/null 2>&1; then
  fail "find_package(recio 9.0) was accepted by version $version"
fi

# ---------------------------------------------------------------------------------------------
echo "== the examples of docs/library.md"
examples=$tmp/examples
if "$cmake" -S "$source_dir/examples/library" -B "$examples" "${generator[@]}" \
     -DCMAKE_PREFIX_PATH="$prefix" -DCMAKE_CXX_COMPILER="$cxx" \
     -DCMAKE_CXX_FLAGS="-Wall -Wextra -Werror $consumer_flags" \
     -DCMAKE_C_FLAGS="-Wall -Wextra -Werror $consumer_flags" \
     -DCMAKE_EXE_LINKER_FLAGS="$consumer_flags" > "$tmp/examples.log" 2>&1 &&
   "$cmake" --build "$examples" >> "$tmp/examples.log" 2>&1; then
  expect_eq "numbers" "$(cat << 'EOF'
1500, then ", 2"
0.1 1.E+7 0.3333333333333333 
8 values on 3 lines, 2 on the last
bad real number "x4" at line 2, column 3
 1. 2. 3. 4. 5. 6. 0.5 0.5
  1.0000E+00  2.0000E+00  3.0000E+00  4.0000E+00
  5.0000E+00  6.0000E+00  5.0000E-01  5.0000E-01
Unsupported element "x" in format
(i5,2x,a)
     ^
EOF
)" "$("$examples/numbers")"
  expect_eq "from_c" "$(printf '%s\n' '0.30000000000000004 0.6000000000000001 0.003 0.003 0.003 ' \
    'line 2, column 1: bad real number "x" at line 2, column 1')" "$("$examples/from_c")"
  if $shared && [[ -z $consumer_flags ]]; then
    expect_eq "from_python" "$(printf '%s\n' '[1.0, 2.5, 0.1, 0.1]' \
      'bad real number "x4" at line 2, column 3')" \
      "$(/usr/bin/python3 "$source_dir/examples/library/from_python.py" "$libdir/$soname")"
  fi
  expect_eq "first_program, returning from main" \
    "$(printf ' 1 1. 2. 3.\n 2 3. 4.5 7.5')" \
    "$(printf '1 2\n3,4.5\n' | "$examples/first_program" | cat)"
  expect_eq "errors" "$(cat << 'EOF'
caught: At line 1 of file errors (Unit 7 "no-such-directory/table.txt"): No such file or directory
reason: No such file or directory
statement 1 of errors, unit 7, file "no-such-directory/table.txt"
caught: At line 3 of file errors (Unit 8): Bad real number in item 4 of list input; the failing item is "x7" at input line 2, column 5
reason: Bad real number in item 4 of list input
statement 3 of errors, unit 8, file ""
input line 2, column 5, item "x7"
values read before it: 1.5 2.5 3.5
held output kept:  before the failures
reason: Bad integer for item 2 in list input
statement 5 of errors, unit 8, file ""
input line 1, column 4, item "+-3"
EOF
)" "$(cd "$tmp/run" && "$examples/errors")"
  expect_eq "in_memory" "$(cat << 'EOF'
 3 0.1
  3.3333E-01  6.6667E-01  1.0000E+00
count 3, step 0.1, sum 2.0000
 1. 2.5 0.1 0.1 0.1 1.E+300 -0.
EOF
)" "$("$examples/in_memory")"
  for i in $(seq 100); do echo "an older line $i"; done > "$tmp/run/named.txt"
  expect_eq "named_file" 'sum 0.75, first bytes " 1 0.12"' \
    "$("$examples/named_file" "$tmp/run/named.txt")"
  expect_eq "named_file's file, cut to what the run wrote" \
    "$(printf ' 1 0.125\n 2 0.25\n 3 0.375')" "$(cat "$tmp/run/named.txt")"
else
  tail -n 30 "$tmp/examples.log" >&2
  fail "the examples in examples/library did not build"
fi

# The code blocks of docs/library.md are the example files, each whole, so that what the page
# shows is what was just built and run.
mkdir -p "$tmp/doc-blocks"
awk -v dir="$tmp/doc-blocks" '/^```(cpp|c|python)$/ { n++; inside = 1; printf "" > (dir "/" n); next }
  /^```$/ { inside = 0; next } inside { print > (dir "/" n) }' "$source_dir/docs/library.md"
for f in "$source_dir"/examples/library/*.cpp "$source_dir"/examples/library/*.c \
         "$source_dir"/examples/library/*.py; do
  shown=false
  for b in "$tmp"/doc-blocks/*; do cmp -s "$f" "$b" && shown=true; done
  $shown || fail "docs/library.md does not show ${f#"$source_dir/"} as it is"
done
for b in "$tmp"/doc-blocks/*; do
  found=false
  for f in "$source_dir"/examples/library/*.cpp "$source_dir"/examples/library/*.c \
           "$source_dir"/examples/library/*.py; do
    cmp -s "$f" "$b" && found=true
  done
  $found || fail "docs/library.md shows code that is no example: $(head -n 1 "$b")"
done

# The Python package, when the build made it: in the prefix's package directory, and imported from
# there. A sanitizer build's module needs the sanitizers' run-time preloaded, as the package's own
# test runs it, so there it is only looked for.
if [[ $(cache_value RECIO_PYTHON) == ON ]]; then
  echo "== the Python package"
  python_dir=$prefix/$(cache_value RECIO_INSTALL_PYTHONDIR)
  for f in __init__.py __init__.pyi py.typed; do
    [[ -f $python_dir/recio/$f ]] || fail "recio/$f missing from $python_dir"
  done
  compgen -G "$python_dir/recio/_recio.*.so" > /dev/null || fail "no recio/_recio.*.so in $python_dir"
  if [[ $(cache_value RECIO_SANITIZE) != ON ]]; then
    expect_eq "the installed package" "$python_dir/recio/__init__.py [1.5e-05, 1000.0]" \
      "$(cd "$tmp/run" && PYTHONPATH=$python_dir "$(cache_value RECIO_PYTHON_EXECUTABLE)" -c \
           'import recio; print(recio.__file__, recio.read(b"1.5D-05 1.0+3").tolist())' 2>&1)"
  fi
fi

if command -v pkg-config > /dev/null; then
  echo "== consumer through pkg-config"
  export PKG_CONFIG_PATH=$libdir/pkgconfig
  expect_eq "pkg-config --modversion" "$version" "$(pkg-config --modversion recio)"
  # shellcheck disable=SC2046,SC2086
  if "$cxx" -std=c++20 $consumer_flags $(pkg-config --cflags recio) \
       "$source_dir/tests/consumer/conversions.cpp" -o "$tmp/consumer-pc" \
       $(pkg-config --libs recio) 2> "$tmp/pc.err"; then
    expect_eq "pkg-config consumer output" "0.1 1.E+7 3e-1 9.007199254740992E+15" \
      "$(LD_LIBRARY_PATH=$libdir "$tmp/consumer-pc")"
  else
    cat "$tmp/pc.err" >&2
    fail "consumer built with pkg-config --cflags --libs recio did not build"
  fi
  # A C program, which needs the C++ run-time of a static library: the plain command that the
  # README shows gives it, and so does --static.
  for static in "" --static; do
    # shellcheck disable=SC2046,SC2086
    if "${CC:-cc}" -std=c11 $consumer_flags $(pkg-config --cflags recio) \
         "$source_dir/tests/consumer/c_consumer.c" -o "$tmp/c-consumer-pc" \
         $(pkg-config --libs $static recio) 2> "$tmp/pc.err"; then
      expect_eq "pkg-config $static C consumer output" "0.1" \
        "$(LD_LIBRARY_PATH=$libdir "$tmp/c-consumer-pc" | tail -n 1)"
    else
      cat "$tmp/pc.err" >&2
      fail "a C program built with pkg-config --cflags --libs $static recio did not build"
    fi
  done
fi

finish_checks "install test"
