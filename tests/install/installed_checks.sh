# Checks shared by the scripts that test what a user gets: an installed tree (install_test.sh) and
# the unpacked Debian packages (package_test.sh). Sourced; a failed check is counted, and the script
# ends with finish_checks.

failures=0
fail() {
  echo "FAIL: $*" >&2
  failures=$((failures + 1))
}
# expect_eq WHAT EXPECTED ACTUAL
expect_eq() {
  if [[ $2 != "$3" ]]; then
    fail "$1: expected [$2], got [$3]"
  fi
}

# check_programs BIN_DIR VERSION: runs the mkbnd and rsum of BIN_DIR in the working directory on
# small inputs, the normal ends and the failure ends that scripts rely on.
check_programs() {
  local bin=$1 version=$2 status
  printf '0.1 1\n0.2 2\n0.3 3\n0.4 4\n0.5 5\n' > table.dat
  status=0
  "$bin/mkbnd" < table.dat > table.bnd 2> mkbnd.err || status=$?
  expect_eq "mkbnd exit status" 0 "$status"
  expect_eq "mkbnd standard error" \
    "$(printf '  This program creates wf/potl*wf file for TAVRIX\n number of points = 5 , spacing = 0.1')" \
    "$(cat mkbnd.err)"
  expect_eq "bound-state line count" 212 "$(wc -l < table.bnd | tr -d ' ')"
  expect_eq "bound-state header" " 627 0.03999999910593033 0" "$(sed -n 2p table.bnd)"
  expect_eq "bound-state first values" \
    "  1.0000E+01  1.0000E+01  1.0000E+01  1.0000E+01  1.0000E+01  1.0000E+01" \
    "$(sed -n 3p table.bnd)"
  expect_eq "fort.1 first line" " 0.1 1." "$(head -n1 fort.1 2>/dev/null)"
  expect_eq "fort.2 last line" " 0.5 10." "$(tail -n1 fort.2 2>/dev/null)"
  expect_eq "fort.3 line count" 626 "$(wc -l < fort.3 | tr -d ' ')"
  expect_eq "fort.3 last radius" 25.039999440312386 "$(tail -n1 fort.3 | awk '{print $1}')"

  expect_eq "mkbnd --version" "mkbnd (recio) $version" "$("$bin/mkbnd" --version | head -n 1)"

  printf 'Test wave function\n3 0.1 0.0\n1.0 2.0 3.0\n4.0 5.0 6.0\n' > small.dat
  status=0
  "$bin/rsum" < small.dat > small.plot 2> rsum.err || status=$?
  expect_eq "rsum exit status" 0 "$status"
  expect_eq "rsum plot table" "$(printf ' 0. 0. 4.\n 0.1 0.2 5.\n 0.2 0.6 6.\n &')" "$(cat small.plot)"
  expect_eq "rsum report line" " Wfntn volume integral =  0.0400, rms radius =   0.192" \
    "$(tail -n1 rsum.err)"

  # The two failure ends that scripts rely on.
  printf 'Bad set\n3 0.1 0.0\n1.0 2.0 x\n4.0 5.0 6.0\n' > bad.dat
  status=0
  "$bin/rsum" < bad.dat > /dev/null 2> bad.err || status=$?
  expect_eq "rsum exit status on a bad value" 2 "$status"
  expect_eq "rsum locus line" "At line 80 of file rsum (Unit 5)" "$(head -n1 bad.err)"
  expect_eq "rsum reason line" "Run-time error: Bad real number in item 3 of list input" \
    "$(tail -n1 bad.err)"
  printf 'Big set\n10001 0.1 0.0\n' > big.dat
  status=0
  "$bin/rsum" < big.dat > big.plot 2> big.err || status=$?
  expect_eq "rsum exit status over capacity" 3 "$status"
  expect_eq "rsum capacity message" "  Only room to read in  10000  potential points, not  10001" \
    "$(tail -n1 big.err)"
  [[ ! -s big.plot ]] || fail "rsum wrote a plot table for a set over capacity"
}

# check_rendered_page FILE PAGE [TEXT_FILE]: man renders the page (plain or gzipped) without roff
# warnings, with its NAME section and name line; the rendered text is left in TEXT_FILE.
check_rendered_page() {
  local file=$1 page=$2 text=${3:-/dev/null} rendered errors
  errors=$(mktemp)
  rendered=$(MANWIDTH=80 man --warnings -l "$file" 2> "$errors" | col -bx 2>/dev/null || true)
  [[ ! -s $errors ]] || fail "man -l $file warns: $(head -n 5 "$errors")"
  rm -f "$errors"
  grep -q "^NAME" <<< "$rendered" || fail "man -l $file renders no NAME section"
  grep -qE "^ +$page +- " <<< "$rendered" || fail "man -l $file renders no name line"
  printf '%s\n' "$rendered" > "$text"
}

# finish_checks NAME: the script's end, status 1 if any check failed.
finish_checks() {
  if ((failures > 0)); then
    echo "$failures check(s) failed" >&2
    exit 1
  fi
  echo "$1 passed"
}
