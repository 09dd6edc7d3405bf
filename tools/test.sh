#!/usr/bin/env bash
# The test command: installs the Debian packages of tools/packages.txt that are missing (as root,
# or through sudo without a password), else names them and stops; then builds and runs every test
# (the test workflow).
#
#   tools/test.sh                      install what is missing, then run the tests
#   tools/test.sh --install-only [WORD...]
#                                      install what is missing, with the lines marked WORD, and
#                                      run nothing
#
# The tests run as many at a time as CTEST_PARALLEL_LEVEL says, else one a processor; the build
# uses CMAKE_BUILD_PARALLEL_LEVEL if set, else the generator's default.
set -euo pipefail
cd "$(dirname "$0")/.."

install_only=0
extras=()
if [[ ${1-} == --install-only ]]; then
  install_only=1
  extras=("${@:2}")
elif (($# > 0)); then
  echo "usage: tools/test.sh [--install-only [WORD...]]" >&2
  exit 2
fi

# The packages wanted: unmarked lines, and the lines marked with one of the extra words.
wanted=()
while read -r package mark _; do
  [[ -n $package && $package != \#* ]] || continue
  if [[ -n $mark && $mark != \#* ]]; then
    [[ " ${extras[*]} " == *" $mark "* ]] || continue
  fi
  wanted+=("$package")
done < tools/packages.txt

if ! command -v dpkg-query > /dev/null; then
  echo "tools/test.sh: not a Debian system, so the packages are not checked; the tests need" \
       "the equivalents of: ${wanted[*]}" >&2
else
  missing=()
  for p in "${wanted[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2> /dev/null | grep -q "install ok installed" ||
      missing+=("$p")
  done
  if ((${#missing[@]} > 0)); then
    if ((EUID == 0)); then
      as_root=()
    elif command -v sudo > /dev/null && sudo -n true 2> /dev/null; then
      as_root=(sudo -n)
    else
      echo "tools/test.sh: missing Debian packages: ${missing[*]}" >&2
      echo "install them as root with: apt-get install ${missing[*]}" >&2
      exit 1
    fi
    echo "installing: ${missing[*]}"
    "${as_root[@]}" apt-get update -qq
    "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}"
  fi
fi
((install_only == 0)) || exit 0

export CTEST_PARALLEL_LEVEL=${CTEST_PARALLEL_LEVEL:-$(nproc 2> /dev/null || echo 1)}
exec cmake --workflow --preset test
