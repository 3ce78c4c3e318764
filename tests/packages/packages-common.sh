# What the package tests share; sourced after setting `name` (the test's name in what they print).
# Exit 77 means skipped.

# Under CI scripts/setup-deps installs every tool these tests use and scripts/test makes the
# packages before them, so anything missing is a fault.
skip() {
  if [ "${CI:-}" = true ]; then
    echo "$name: failed: $* (CI=true: it should be there)"
    exit 1
  fi
  echo "$name: skipped: $*"
  exit 77
}

fail() {
  echo "$name: failed: $*"
  exit 1
}

require_tool() {
  command -v "$1" >/dev/null || skip "$1 is not installed"
}

# Sets `package_file` to the one file in $packages whose name matches the pattern.
find_package_file() {
  local matches=("$packages"/$1)
  [ -e "${matches[0]}" ] || skip "no $1 in $packages (scripts/package makes it)"
  [ ${#matches[@]} -eq 1 ] || fail "more than one $1 in $packages"
  package_file="${matches[0]}"
}
