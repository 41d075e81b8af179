#!/bin/sh
# Our check of the generated 20-stage pack beside the npm package wgsl_reflect 1.6.0
# parsing the same composed stages. wgsl_reflect is fetched once with npm into a cache
# folder outside the project; it is no dependency of the build.
#
#   bench/shader_check/compare.sh [SHADER_CHECK]   (default build/release/bench/shader_check)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
bin=${1:-build/release/bench/shader_check}
cache=${XDG_CACHE_HOME:-$HOME/.cache}/varneth-bench/wgsl_reflect-1.6.0
module=$cache/node_modules/wgsl_reflect/wgsl_reflect.module.js
if [ ! -f "$module" ]; then
    mkdir -p "$cache"
    npm install --prefix "$cache" --no-audit --no-fund wgsl_reflect@1.6.0 >/dev/null
fi
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
"$bin" --compose "$dir"
ours=$("$bin")
theirs=$(node "$here/wgsl_reflect_parse.mjs" "$module" "$dir")
echo "$ours"
echo "$theirs"
ours_ms=$(echo "$ours" | sed -n '1s/.*: \([0-9.]*\) ms$/\1/p')
theirs_ms=$(echo "$theirs" | sed -n 's/.*: \([0-9.]*\) ms$/\1/p')
awk -v a="$ours_ms" -v b="$theirs_ms" 'BEGIN {
    printf "our load and check takes %.3f of wgsl_reflect'"'"'s parse (target: under 0.1)\n", a / b
}'
