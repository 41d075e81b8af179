#!/usr/bin/env bash
# How long `varneth-launcher --help` takes on this machine against its floor, a C
# program that only starts libcurl (bench/cli_help/curl_floor.c): the whole process,
# start to exit, wall clock, on one core (CORE, default 0), medians of 200 runs each.
# Prints both, the launcher's shared-library count and the ratio. Targets: the help
# text under 10 ms, and within 1.3 × the floor. Build the release preset first (`make
# release`); pass another build folder as the first argument.
set -euo pipefail
cd "$(dirname "$0")/.."
# hyperfine is the benchmarks' own package, not the build's.
scripts/install-deps --bench
build="${1:-build/release}"
exe="$build/src/varneth-launcher"
floor="$build/bench/cli-help-floor"
for program in "$exe" "$floor"; do
  [ -x "$program" ] || { echo "cli_help: $program is missing; build the release preset first" >&2; exit 1; }
done
home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
# A private data root, so that the measurement neither reads nor locks the user's own.
export VARNETH_LAUNCHER_HOME="$home/launcher" VARNETH_HOME="$home/varneth" HOME="$home"
taskset -c "${CORE:-0}" hyperfine --shell=none --warmup 10 --runs 200 --export-json "$home/result.json" \
  "$exe --help" "$floor" >&2
libraries=$(LD_TRACE_LOADED_OBJECTS=1 "$exe" | grep -c '=>\|ld-linux' || true)
python3 - "$home/result.json" "$libraries" <<'PY'
import json, sys
launcher, floor = (r["median"] * 1000 for r in json.load(open(sys.argv[1]))["results"])
print(f"varneth-launcher --help: {launcher:.2f} ms wall (median of 200), {sys.argv[2]} shared libraries")
print(f"libcurl-only program: {floor:.2f} ms wall (median of 200)")
print(f"ratio: {launcher / floor:.2f} (target 1.3 or less)")
PY
