#!/usr/bin/env bash
# Builds the plug-in DLL for both of the host's builds, and the Windows zip, twice: from two copies
# of the source tree at paths of different lengths, each with its build tree inside it, one after
# the other (a time written into a file would differ by the seconds a build takes). Checks that
# both give the same DLLs and the same zip, byte for byte, and shows the first differing bytes of
# a file that is not. The copies hold the checkout's files as they stand (tracked and untracked,
# not ignored); the builds take SOURCE_DATE_EPOCH from the last commit, as a release does.
# Exit status 77 (skipped, saying why) when the MinGW cross compilers are missing.
#   reproducible_dlls.sh SOURCE_DIR
set -euo pipefail
source_dir=$(realpath "$1")
if ! missing=$("$source_dir/release/check-cross-compilers"); then
  echo "skipped: $missing"
  exit 77
fi
SOURCE_DATE_EPOCH=$(git -C "$source_dir" log -1 --format=%ct)
export SOURCE_DATE_EPOCH

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
copies=("$work/a" "$work/second-copy")
for copy in "${copies[@]}"; do
  mkdir "$copy"
  git -C "$source_dir" ls-files -z --cached --others --exclude-standard |
    tar -C "$source_dir" --null -T - --ignore-failed-read -cf - | tar -C "$copy" -xf -
  "$copy/release/build-plugins" "$copy/build"
  zip=$("$copy/release/zip-windows" "$copy/build")
done

status=0
files=(build/win32/bin/flimmers.dll build/win64/bin/flimmers.dll "build/packages/$(basename "$zip")")
for file in "${files[@]}"; do
  if cmp -s "${copies[0]}/$file" "${copies[1]}/$file"; then
    echo "same bytes: $file"
  else
    echo "differs: $file (offset, octal bytes of each copy):"
    cmp -l "${copies[0]}/$file" "${copies[1]}/$file" | head -n 20 || true
    status=1
  fi
done
exit $status
