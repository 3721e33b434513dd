#!/usr/bin/env bash
# The set-up waits while another package manager run holds apt's lock,
# says so, and gives up after its bound; other apt failures end it at once.
# apt-get and dpkg-query are stand-ins on PATH: nothing is installed.
set -euo pipefail
setup=$(cd "$(dirname "$0")/../.." && pwd)/scripts/setup-debian.sh
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir "$scratch/bin"
# Every package counts as missing.
printf '#!/bin/sh\nexit 1\n' >"$scratch/bin/dpkg-query"
# apt-get: fails with LOCKED_FAILURES lock errors (or FAILURE's text), then
# succeeds; each call is logged.
cat >"$scratch/bin/apt-get" <<'FAKE'
#!/bin/sh
echo "$*" >>"$APT_LOG"
count=$(wc -l <"$APT_LOG")
if [ -n "${FAILURE:-}" ]; then echo "$FAILURE" >&2; exit 100; fi
if [ "$count" -le "$LOCKED_FAILURES" ]; then
  echo "E: Could not get lock /var/lib/apt/lists/lock. It is held by process 4242 (apt-get)" >&2
  exit 100
fi
exit 0
FAKE
chmod +x "$scratch/bin/"*

failures=0
check() {
  local name=$1 expect_status=$2 expect_text=$3 expect_calls=$4
  shift 4
  : >"$scratch/log"
  local status=0 output
  output=$(env PATH="$scratch/bin:$PATH" APT_LOG="$scratch/log" ORVESSA_APT_RETRY=0.1 "$@" bash "$setup" 2>&1) ||
    status=$?
  local calls
  calls=$(wc -l <"$scratch/log")
  if [[ $status -ne $expect_status || "$output" != *"$expect_text"* || ($expect_calls != any && $calls -ne $expect_calls) ]]; then
    echo "FAIL [$name]: exit $status (wanted $expect_status), $calls apt calls (wanted $expect_calls), output:"
    echo "$output" | sed 's/^/    /'
    failures=$((failures + 1))
  else
    echo "ok: $name"
  fi
}

# Locked twice during the update: it waits, says so once, then installs.
check WaitsForTheLock 0 "holds apt's lock; waiting for it" 4 env LOCKED_FAILURES=2
# Locked for longer than the bound: it gives up and says why.
check GivesUpAfterItsBound 100 "still holds apt's lock after 1s" any env LOCKED_FAILURES=1000000 ORVESSA_APT_WAIT=1
# Any other failure ends it at once.
check OtherFailuresEndAtOnce 100 "E: Unable to locate package" 1 env LOCKED_FAILURES=0 \
  FAILURE="E: Unable to locate package nothing-such"
exit $((failures > 0))
