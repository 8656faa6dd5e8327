#!/usr/bin/env bash
# The fleet example playbook against the emulated drive on this machine: one host that updates,
# one drive set that needs attention. Usage: ansible_rollout.sh TOOL PLAYBOOK WORKDIR
set -euo pipefail
tool=$1 playbook=$2 dir=$3
if ! command -v ansible-playbook >/dev/null; then
  if [ -n "${CI:-}" ]; then echo "ansible-playbook is missing (install-deps installs ansible-core)"; exit 1; fi
  echo "SKIPPED: ansible-playbook is not installed (apt-get install ansible-core)"
  exit 77
fi
rm -rf "$dir" && mkdir -p "$dir/tmp"
export ANSIBLE_LOCAL_TEMP="$dir/tmp" ANSIBLE_REMOTE_TEMP="$dir/tmp" ANSIBLE_NOCOLOR=1 HOME="$dir"
run() {  # extra-vars JSON, then more ansible-playbook options
  local extra=$1
  shift
  ansible-playbook -i localhost, -c local "$playbook" -e "$extra" "$@" >"$dir/out.txt" 2>&1
}
vars() {  # arguments for the tool as a JSON list
  printf '{"trevlomax": "%s", "trevlomax_args": %s, "result_file": "%s/result.json", "fetch_dir": "%s/fetched",
           "trevlomax_become": false, "trevlomax_env": {"TREVLOMAX_LOCK_DIR": "%s", "DISPLAY": ""}}' \
    "$tool" "$1" "$dir" "$dir" "$dir"
}
fail() { echo "FAIL: $1"; cat "$dir/out.txt"; exit 1; }

# --check: what an update would do, and nothing written (no record, no trace).
run "$(vars "[\"--simulate\", \"--trace=$dir/trace.txt\"]")" --check || fail "the rollout under --check failed"
grep -q 'localhost would write: update' "$dir/out.txt" || fail "--check does not say what an update would do"
[ ! -e "$dir/result.json" ] && [ ! -e "$dir/fetched" ] || fail "--check left a result record"
if grep -q ' out ' "$dir/trace.txt"; then fail "--check sent data to a drive"; fi

run "$(vars '["--simulate"]')" || fail "the rollout to an emulated drive failed"
grep -q '"outcome": "updated"' "$dir/fetched/localhost.json" || fail "the fetched record does not say updated"
grep -q 'localhost: updated, exit code 0' "$dir/out.txt" || fail "no report line"

printf '{ "drives": [ { "adapter": 0, "target": 0, "product": "DVD-RW ZZZ-100", "vendor_command": false } ] }' \
  >"$dir/foreign.json"
if run "$(vars "[\"--simulate=$dir/foreign.json\"]")"; then fail "a host without a compatible drive passed"; fi
grep -q 'needs attention: no-compatible-drive' "$dir/out.txt" || fail "the host needing attention is not named"
echo "ok"
