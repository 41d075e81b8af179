#!/usr/bin/env bash
# How long `varneth-launcher --help` takes on this machine, wall clock: the whole
# process, from start to the help text, which must stay under 10 ms. Build the release
# preset first (`make release`); pass another executable as the first argument.
set -euo pipefail
cd "$(dirname "$0")/.."
# hyperfine is the benchmarks' own package, not the build's.
scripts/install-deps --bench
exe="${1:-build/release/src/varneth-launcher}"
home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
# A private data root, so that the measurement neither reads nor locks the user's own.
export VARNETH_LAUNCHER_HOME="$home/launcher" VARNETH_HOME="$home/varneth" HOME="$home"
hyperfine --shell=none --warmup 10 --runs 200 --export-json "$home/result.json" "$exe --help" >&2
mean_ms=$(python3 -c 'import json,sys; print("%.2f" % (json.load(open(sys.argv[1]))["results"][0]["mean"] * 1000))' "$home/result.json")
echo "varneth-launcher --help: ${mean_ms} ms wall (mean of 200)"
