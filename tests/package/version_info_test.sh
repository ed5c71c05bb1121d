#!/usr/bin/env bash
# The version the tool prints: `git describe` of a source tree that is a git
# checkout of its own, nothing otherwise, and the generated file rewritten
# only when that changes, so an unchanged build compiles nothing.
# Usage: version_info_test.sh SOURCE_DIR
set -euo pipefail
script=$1/cmake/version_info.cmake
fail() { echo "FAIL: $*" >&2; exit 1; }
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
git() { command git -c user.name=test -c user.email=test@example.org -c init.defaultBranch=main "$@"; }

describe_of() {  # SOURCE_DIR OUTPUT: the describe the generated file holds
  cmake -DSOURCE_DIR="$1" -DOUTPUT="$2" -DVERSION=9.8 -P "$script" || fail "version_info.cmake failed on $1"
  grep -q 'kProjectVersion\[\] = "9.8"' "$2" || fail "no project version in $2: $(cat "$2")"
  sed -n 's/.*kGitDescribe\[\] = "\(.*\)";/\1/p' "$2"
}
expect() {  # WHAT EXPECTED GOT
  [ "$2" = "$3" ] || fail "$1: describe is '$3', not '$2'"
}

mkdir -p "$tmp/plain" "$tmp/repo/unpacked"
expect "a tree outside git" "" "$(describe_of "$tmp/plain" "$tmp/out/plain.cpp")"

(cd "$tmp/repo" && git init -q && echo a >file && git add file && git commit -qm one && git tag v9.8)
expect "a tagged checkout" "v9.8" "$(describe_of "$tmp/repo" "$tmp/out/repo.cpp")"
echo b >"$tmp/repo/file"
expect "a changed checkout" "v9.8-dirty" "$(describe_of "$tmp/repo" "$tmp/out/repo.cpp")"
# A source tree unpacked inside some other checkout takes nothing from it.
expect "a tree inside another checkout" "" "$(describe_of "$tmp/repo/unpacked" "$tmp/out/unpacked.cpp")"

touch -d '2000-01-01' "$tmp/out/repo.cpp"
describe_of "$tmp/repo" "$tmp/out/repo.cpp" >/dev/null
[ "$(stat -c %Y "$tmp/out/repo.cpp")" = "$(date -d 2000-01-01 +%s)" ] ||
  fail "an unchanged version rewrote the generated file"
echo "version_info.cmake: plain, tagged, dirty and nested trees"
