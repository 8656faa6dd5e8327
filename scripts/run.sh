#!/usr/bin/env bash
# Builds the tool and runs the main job: the whole update of the built-in emulated drive
# (a drive at firmware 1.02 that takes the carried 1.03 image), with a command trace and the
# exit code written to "outfile".
#
# At a terminal you answer the questions yourself (window when a display is there, else the
# console). Without a terminal the answers are given in advance: Yes to the administrator
# question, Update, No to the restart question.
set -euo pipefail
cd "$(dirname "$0")/.."
# The same configuration as scripts/test.sh, without the tests, so that the test command later
# reuses everything built here. Only the tool and the package tool for its carried package.
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DTREVLOMAX_WERROR=ON -DTREVLOMAX_TESTS=OFF >/dev/null
cmake --build build -j"$(nproc)" --target trevlomax

out=build/run
mkdir -p "$out"
rm -f "$out/trace.txt" "$out/outfile"
tool="$PWD/build/src/app/trevlomax"
status=0
if [ -t 0 ]; then
  (cd "$out" && "$tool" --simulate --trace=trace.txt /lfo) || status=$?
else
  (cd "$out" && printf 'u\n' | "$tool" --simulate --console --assume-yes --no-reboot --trace=trace.txt /lfo) || status=$?
fi
echo
echo "exit status: $status (full exit code in $out/outfile: $(cat "$out/outfile" 2>/dev/null || echo none))"
echo "command trace: $out/trace.txt ($(wc -l <"$out/trace.txt") SCSI commands)"
exit "$status"
