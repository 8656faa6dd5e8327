#!/usr/bin/env bash
# Checks the manual pages: groff reports no problem, and every option that `trevlomax --help`
# lists is described in trevlomax(1). Usage: check-man-pages.sh BINDIR MANDIR
set -euo pipefail
bin=$1
man1=$2/man1
for page in "$man1/trevlomax.1.gz" "$man1/trevlomax-pack.1.gz"; do
  problems=$(LC_ALL=C.UTF-8 MANROFFSEQ='' MANWIDTH=80 man --warnings -E UTF-8 -l -Tutf8 -Z "$page" 2>&1 >/dev/null)
  if [ -n "$problems" ]; then
    echo "check-man-pages.sh: $page: $problems" >&2
    exit 1
  fi
done
text=$(MANWIDTH=200 man -l "$man1/trevlomax.1.gz" 2>/dev/null | col -b)
options=$("$bin/trevlomax" --help | awk -F '  +' '/^  [-\/]/ { print $2 }' | grep -oE '(/[a-z]+|--[a-z-]+)')
for option in $options; do
  if ! grep -qF -- "$option" <<<"$text"; then
    echo "check-man-pages.sh: trevlomax(1) does not describe $option" >&2
    exit 1
  fi
done
echo "manual pages: no groff warnings; trevlomax(1) describes every option of --help"
