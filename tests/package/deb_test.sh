#!/usr/bin/env bash
# The .deb as a user meets it. `build` makes it with CPack into WORK;
# `installed` unpacks it into a temporary root and runs what it installed:
# the program on an installed example, its man pages, its bash completion;
# `lintian` checks it against Debian's policy.
# Usage: deb_test.sh build|installed|lintian BUILD_DIR WORK_DIR [CPACK]
set -euo pipefail
mode=$1 build=$2 work=$3
fail() { echo "FAIL: $*" >&2; exit 1; }

if [ "$mode" = build ]; then
  rm -rf "$work" && mkdir -p "$work"
  "${4:-cpack}" -G DEB --config "$build/CPackConfig.cmake" -B "$work" >"$work/cpack.log" 2>&1 ||
    { cat "$work/cpack.log"; fail "cpack could not make the .deb"; }
  ls "$work"/rstpsim_*.deb
  exit 0
fi

debs=("$work"/rstpsim_*.deb)
[ -f "${debs[0]}" ] || fail "no .deb in $work: the package_deb_build test makes it"
deb=${debs[0]}

if [ "$mode" = lintian ]; then
  lintian --fail-on error --tag-display-limit 0 "$deb" || fail "lintian found errors in $deb"
  exit 0
fi

tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
root=$tmp/root
dpkg -x "$deb" "$root"
bin=$root/usr/bin/rstpsim
docs=$root/usr/share/doc/rstpsim

# Runtime libraries only, as dpkg-shlibdeps found them.
depends=$(dpkg-deb --field "$deb" Depends)
for lib in libc6 libstdc++6 libcairo2 libpango-1.0-0; do
  [[ $depends == *"$lib "* || $depends == *"$lib," || $depends == *"$lib" ]] || fail "Depends lacks $lib: $depends"
done
[[ $depends != *-dev* ]] || fail "Depends names a build package: $depends"

package_version=$(dpkg-deb --field "$deb" Version)
gzip -dc "$docs/changelog.gz" >"$tmp/changelog"
changelog_version=$(dpkg-parsechangelog -l "$tmp/changelog" -S Version)
[ "$changelog_version" = "$package_version" ] ||
  fail "packaging/changelog is at $changelog_version, the package at $package_version: add an entry"
version=$("$bin" --version)
[[ $version == "rstpsim $package_version"* ]] || fail "--version says: $version"
[[ $version == *"IEEE Draft P802.1w/D8"* ]] || fail "--version names no draft: $version"

out=$(cd "$tmp" && "$bin" run "$docs/examples/ring_of_four.json" --results "$tmp") ||
  fail "the installed tool could not run the installed example: $out"
[[ $out == *settled* ]] || fail "the installed example did not settle: $out"
[ -f "$docs/README.md" ] && [ -f "$docs/docs/cli.md" ] && [ -f "$docs/copyright" ] || fail "documents missing in $docs"

# A man page for the tool and each subcommand, each read without a warning.
mapfile -t commands < <("$bin" completion words | awk 'NR > 1 { print $1 }')
[ ${#commands[@]} -gt 5 ] || fail "the tool names too few subcommands: ${commands[*]}"
man1=$root/usr/share/man/man1
for page in rstpsim "${commands[@]/#/rstpsim-}"; do
  [ -f "$man1/$page.1.gz" ] || fail "no man page $page(1) in $man1"
  text=$(MANWIDTH=80 man --warnings -P cat -l "$man1/$page.1.gz" 2>"$tmp/man.err") || fail "man -l $page.1.gz failed"
  [ ! -s "$tmp/man.err" ] || fail "man -l $page.1.gz warns: $(cat "$tmp/man.err")"
  [[ $text == *NAME*SYNOPSIS* ]] || fail "$page(1) has no NAME and SYNOPSIS: $text"
done
[[ $(MANWIDTH=80 man -P cat -l "$man1/rstpsim-run.1.gz") == *--to-time* ]] || fail "rstpsim-run(1) lacks --to-time"

# Bash completion as bash-completion finds it: by the command's name, in
# the data folders. Prints the words offered for the line's last word.
complete_line() {
  env -i PATH="$root/usr/bin:/usr/bin:/bin" HOME="$tmp" XDG_DATA_DIRS="$root/usr/share" \
    BASH_COMPLETION_USER_DIR="$tmp/none" bash --norc --noprofile -c '
    source /usr/share/bash-completion/bash_completion
    __load_completion rstpsim || { echo "bash-completion found no completion for rstpsim" >&2; exit 3; }
    COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); COMP_LINE="$*"; COMP_POINT=${#COMP_LINE}
    fn=$(complete -p rstpsim | sed -n "s/.* -F \([^ ]*\) .*/\1/p")
    "$fn" rstpsim "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD-1]}"
    printf "%s\n" "${COMPREPLY[@]}" | sort' bash "$@"
}
expect_completion() {  # expected words, one a line; then the line
  local expected=$1; shift
  local got
  got=$(complete_line "$@") || fail "completing '$*' failed"
  [ "$got" = "$expected" ] || fail "completing '$*' offered [$got], not [$expected]"
}
expect_completion "$(printf '%s\n' "${commands[@]}" | sort)" rstpsim ""
expect_completion "run" rstpsim --step-memory 100 ru
expect_completion $'--to-step\n--to-time' rstpsim run --to
expect_completion "$docs/examples/ring_of_four.json" rstpsim run "$docs/examples/ring"
expect_completion "$docs/examples/ring_of_four.json" rstpsim run x.json --save "$docs/examples/ring"
expect_completion "" rstpsim run x.json --to-step ""
expect_completion "page" rstpsim picture x.json --view p
# Without bash-completion, the script the tool prints completes alone.
plain=$(env -i PATH="$root/usr/bin:/usr/bin:/bin" bash --norc --noprofile -c '
  source <(rstpsim completion bash)
  COMP_WORDS=(rstpsim run --to); COMP_CWORD=2; _rstpsim; echo "${COMPREPLY[*]}"')
[ "$plain" = "--to-time --to-step" ] || fail "without bash-completion, 'rstpsim run --to' offered [$plain]"

# A name with a space, as a user types it: bash unquotes the word for file
# completion only when it reads the line itself, so a real interactive bash
# in tmux is typed at, and its screen read until the name is completed.
mkdir -p "$tmp/my drawings" && touch "$tmp/my drawings/ring.json"
cat >"$tmp/bashrc" <<RC
PS1='$ '
source /usr/share/bash-completion/bash_completion
RC
socket=$tmp/tmux.socket
trap 'tmux -S "$socket" kill-server 2>/dev/null; rm -rf "$tmp"' EXIT
tmux -S "$socket" new-session -d -x 200 -y 5 env -i PATH="$root/usr/bin:/usr/bin:/bin" HOME="$tmp" \
  TERM=xterm XDG_DATA_DIRS="$root/usr/share" BASH_COMPLETION_USER_DIR="$tmp/none" \
  bash --rcfile "$tmp/bashrc" --noprofile -i
screen_shows() {  # TEXT: waits up to a minute for the first line to be TEXT
  for _ in $(seq 600); do
    [ "$(tmux -S "$socket" capture-pane -p | head -1 | sed 's/ *$//')" = "$1" ] && return 0
    sleep 0.1
  done
  fail "the terminal shows [$(tmux -S "$socket" capture-pane -p | head -1)], not [$1]"
}
screen_shows '$'
tmux -S "$socket" send-keys -l "rstpsim check $tmp/my\\ drawings/ri"
tmux -S "$socket" send-keys Tab
screen_shows "\$ rstpsim check $tmp/my\\ drawings/ring.json"
echo "the .deb installs a working rstpsim: ${commands[*]}"
