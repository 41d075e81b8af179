#!/usr/bin/env bash
# How much the launcher adds as the compiler wrapper of the internals check: 200 runs of
# `rustc -vV` through `varneth-launcher` started as cargo starts it (RUSTC and
# VARNETH_INTERNALS_CHECK_MOD set, the compiler as its first argument) beside 200 direct
# runs of the same compiler, in the same run, on one core (CORE, default 0). Prints both
# medians and their ratio. Target: the wrapped median within 1.3 × the direct one.
# Build the release preset first (`make release`); pass another build folder as the
# first argument.
set -euo pipefail
cd "$(dirname "$0")/.."
# hyperfine is the benchmarks' own package, not the build's.
scripts/install-deps --bench
build="${1:-build/release}"
exe="$build/src/varneth-launcher"
[ -x "$exe" ] || { echo "rustc_wrapper: $exe is missing; build the release preset first" >&2; exit 1; }
# The compiler itself, not rustup's proxy in front of it.
rustc="$(rustc --print sysroot)/bin/rustc"
[ -x "$rustc" ] || { echo "rustc_wrapper: no rustc on this machine" >&2; exit 1; }
home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
export VARNETH_LAUNCHER_HOME="$home/launcher" VARNETH_HOME="$home/varneth"
export RUSTC="$rustc" VARNETH_INTERNALS_CHECK_MOD="$home/mod" CARGO_MANIFEST_DIR="$home/other"
taskset -c "${CORE:-0}" hyperfine --shell=none --warmup 10 --runs 200 --export-json "$home/result.json" \
  "$exe $rustc -vV" "$rustc -vV" >&2
python3 - "$home/result.json" <<'PY'
import json, sys
wrapped, direct = (r["median"] * 1000 for r in json.load(open(sys.argv[1]))["results"])
print(f"rustc -vV through varneth-launcher: {wrapped:.2f} ms wall (median of 200)")
print(f"rustc -vV directly: {direct:.2f} ms wall (median of 200)")
print(f"ratio: {wrapped / direct:.2f} (target 1.3 or less)")
PY
