#!/usr/bin/env bash
# Draws the pictures of docs/analysis.md with the built tool: runs the
# commands of its examples that make drawings and pictures, in a scratch
# folder laid out as the source tree, and copies the pictures back here.
# RSTPSIM names the tool (default: build/rstpsim).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
tool=$(realpath "${RSTPSIM:-$root/build/rstpsim}")
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/docs/analysis"
cp "$here"/*.txt "$work/docs/analysis/"
cp -r "$root/examples" "$work/examples"
cd "$work/docs"
sed -n 's/^\$ rstpsim //p' "$root/docs/analysis.md" | while read -r -a args; do
  case "${args[0]}" in
    new | script | picture) "$tool" "${args[@]}" </dev/null ;;
  esac
done
cp analysis/*.png "$here/"
