#!/bin/sh
# Remakes the tests/fixtures/lzh/jlha_generated streams with JlhaRaw.java and compares them byte
# for byte with the stored ones. Exit 77 (skipped) when java or the jLHA library is missing,
# except in CI (CI=true), where that is a failure.
set -eu
skip() {
  echo "$1"
  [ "${CI:-}" = true ] && exit 1
  exit 77
}
here=$(cd "$(dirname "$0")" && pwd)
jar=${JLHA_JAR:-/usr/share/java/jlha.jar}
if ! command -v java >/dev/null 2>&1; then
  skip "skipped: java is not installed (package default-jre-headless)"
fi
if [ ! -f "$jar" ]; then
  skip "skipped: $jar is missing (package libjlha-java)"
fi
fixtures="$here/../fixtures/lzh/jlha_generated"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
set --
for input in "$fixtures"/*.bin; do
  set -- "$@" "$input" "$work/$(basename "$input").lh4"
done
java -cp "$jar" "$here/JlhaRaw.java" "$@"
for input in "$fixtures"/*.bin; do
  cmp "$work/$(basename "$input").lh4" "$input.lh4"
done
echo "the $(ls "$fixtures"/*.bin | wc -l) stored streams are jLHA's"
