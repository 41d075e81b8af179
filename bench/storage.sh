#!/usr/bin/env bash
# How long `varneth-launcher storage` (report only, warm cache) takes on a data folder
# of 200,000 files in about 2,000 folders, against its peer: `du -sb` of the folder
# plus one `grep -c` of the runtime holder's marker over the three game programs.
# Prints both medians, their ratio (the goal is 1.0 or less) and the launcher's peak
# memory. Build the release preset first (`make release`); pass another executable as
# the first argument, and a smaller file count as the second for a quick look.
set -euo pipefail
cd "$(dirname "$0")/.."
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
# Medians of ten runs each after two warm-up runs, timed here so the figures need no
# timing tool of their own; the launcher's peak memory from the kernel's count.
python3 - "$exe" "$home" <<'PY'
import glob, json, os, resource, statistics, subprocess, sys, time
exe, home = sys.argv[1], sys.argv[2]
programs = sorted(glob.glob(os.path.join(home, "launcher/versions/*/varneth-client")))
def ours():
    # `storage` exits 1 after its report when something is kept (a version in use, a cache
    # it can't prove idle): the report is the figure, whatever the status.
    done = subprocess.run([exe, "storage"], capture_output=True, text=True)
    try:
        json.loads(done.stdout)["rows"]
    except (ValueError, KeyError, TypeError):
        last = (done.stderr.strip() or "no report").splitlines()[-1]
        sys.exit(f"storage printed no report (exit status {done.returncode}): {last}")
def peer():
    subprocess.run(["du", "-sb", os.path.join(home, "launcher"), os.path.join(home, "varneth")], check=True,
                   stdout=subprocess.DEVNULL)
    # grep -c exits 1 when a program lacks the marker; that is a figure, not a failure.
    subprocess.run(["grep", "-c", "varneth-private-holder-v2", *programs], stdout=subprocess.DEVNULL)
def median(body):
    for _ in range(2):
        body()
    times = []
    for _ in range(10):
        start = time.perf_counter()
        body()
        times.append(time.perf_counter() - start)
    return statistics.median(times)
ours_s = median(ours)
peak_before = resource.getrusage(resource.RUSAGE_CHILDREN).ru_maxrss
peer_s = median(peer)
print(f"varneth-launcher storage: {ours_s:.3f} s median; du -sb + grep -c: {peer_s:.3f} s median; "
      f"ratio {ours_s / peer_s:.2f} (goal 1.00 or less)")
print(f"varneth-launcher storage: peak memory {peak_before} KiB")
PY
