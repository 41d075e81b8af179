#!/usr/bin/env bash
# How long `varneth-launcher storage` (report only, warm cache) takes on a data folder
# of 200,000 files in about 2,000 folders, against its peer: `du -sb` of the folder
# plus one `grep -c` of the runtime holder's marker over the three game programs.
# Prints both medians, their ratio (the goal is 1.2 or less) and the launcher's peak
# memory. Build the release preset first (`make release`); pass another executable as
# the first argument, and a smaller file count as the second for a quick look.
set -euo pipefail
cd "$(dirname "$0")/.."
# hyperfine is the benchmarks' own package, not the build's.
scripts/install-deps --bench
exe="$(realpath "${1:-build/release/src/varneth-launcher}")"
files="${2:-200000}"
home="$(mktemp -d)"
trap 'rm -rf "$home"' EXIT
export VARNETH_LAUNCHER_HOME="$home/launcher" VARNETH_HOME="$home/varneth" HOME="$home"
python3 - "$home" "$files" <<'PY'
import os, sys
home, files = sys.argv[1], int(sys.argv[2])
launcher = os.path.join(home, "launcher")
places = ["native/target/x86_64-unknown-linux-gnu/release", "cargo", "rust/1.99.1-x86_64-unknown-linux-gnu",
          "cache/github", "mod-browser", "../varneth/.varneth-cache"]
folders = 2000
per_folder = max(1, files // folders)
for n in range(folders):
    folder = os.path.join(launcher, places[n % len(places)], f"d{n // 10}", f"e{n}")
    os.makedirs(folder, exist_ok=True)
    for k in range(per_folder):
        with open(os.path.join(folder, f"f{k}"), "wb") as out:
            out.write(b"x" * 100)
marker = b"varneth-private-holder-v2;"
for version in ["v0.3.1", "v0.3.2", "nightly-abc"]:
    folder = os.path.join(launcher, "versions", version)
    os.makedirs(folder, exist_ok=True)
    open(os.path.join(folder, ".installed"), "wb").close()
    with open(os.path.join(folder, "varneth-client"), "wb") as out:
        chunk = b"\0" * (1 << 20)
        for _ in range(63):
            out.write(chunk)
        out.write(marker + b"\0" * ((1 << 20) - len(marker)))
PY
peer="sh -c 'du -sb $home/launcher $home/varneth >/dev/null; grep -c varneth-private-holder-v2 $home/launcher/versions/*/varneth-client >/dev/null'"
hyperfine --warmup 2 --runs 10 --export-json "$home/result.json" "$exe storage" "$peer" >&2
python3 - "$home/result.json" <<'PY'
import json, sys
results = json.load(open(sys.argv[1]))["results"]
ours, peer = results[0]["median"], results[1]["median"]
print(f"varneth-launcher storage: {ours:.3f} s median; du -sb + grep -c: {peer:.3f} s median; ratio {ours / peer:.2f}")
PY
peak_kib=$(/usr/bin/time -f %M "$exe" storage 2>&1 >/dev/null | tail -1)
echo "varneth-launcher storage: peak memory ${peak_kib} KiB"
