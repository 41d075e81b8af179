#!/bin/sh
# Our check of the generated 20-stage pack beside the npm package wgsl_reflect 1.6.0
# parsing the same composed stages, and our back-end trials beside the Debian tools
# doing the same work from the terminal: spirv-val, `spirv-cross --msl` and
# `spirv-cross --hlsl` over the SPIR-V of every trial. wgsl_reflect is fetched once
# with npm into a cache folder outside the project; it is no dependency of the build.
#
#   bench/shader_check/compare.sh [--spirv DIR] [SHADER_CHECK]
#       (default build/release/bench/shader_check; with --spirv the trials' SPIR-V is
#       kept in DIR)
set -eu
here=$(cd "$(dirname "$0")" && pwd)
spirv=
if [ "${1:-}" = "--spirv" ]; then
    spirv=${2:?--spirv takes a folder}
    shift 2
fi
bin=${1:-build/release/bench/shader_check}
cache=${XDG_CACHE_HOME:-$HOME/.cache}/varneth-bench/wgsl_reflect-1.6.0
module=$cache/node_modules/wgsl_reflect/wgsl_reflect.module.js
if [ ! -f "$module" ]; then
    mkdir -p "$cache"
    npm install --prefix "$cache" --no-audit --no-fund wgsl_reflect@1.6.0 >/dev/null
fi
dir=$(mktemp -d)
trap 'rm -rf "$dir"' EXIT
[ -n "$spirv" ] || spirv=$dir/spirv
mkdir -p "$dir/composed" "$spirv"
"$bin" --compose "$dir/composed"
ours=$("$bin" --spirv "$spirv")
theirs=$(node "$here/wgsl_reflect_parse.mjs" "$module" "$dir/composed")
echo "$ours"
echo "$theirs"
# wgsl_reflect only parses: our check is set beside it without the back-end trials.
ours_ms=$(echo "$ours" | sed -n 's/^  load and check without the trials: \([0-9.]*\) ms.*/\1/p')
trials_ms=$(echo "$ours" | sed -n 's/^  trials: \([0-9.]*\) ms:.*/\1/p')
theirs_ms=$(echo "$theirs" | sed -n 's/.*: \([0-9.]*\) ms$/\1/p')
awk -v a="$ours_ms" -v b="$theirs_ms" 'BEGIN {
    printf "our load and check without the trials takes %.3f of wgsl_reflect'"'"'s parse (target: under 0.1)\n", a / b
}'

# The tools, each file once: {number}-{stage}-{environment}-{entry}.spv.
start=$(date +%s%N)
count=0
for file in "$spirv"/*.spv; do
    name=$(basename "$file" .spv)
    stage=$(echo "$name" | cut -d- -f2)
    environment=$(echo "$name" | cut -d- -f3)
    entry=$(echo "$name" | cut -d- -f4)
    msl=20200
    [ "$environment" = vulkan1.2 ] && msl=20400
    spirv-val --target-env "$environment" "$file"
    spirv-cross "$file" --msl --msl-version "$msl" --entry "$entry" --stage "$stage" >/dev/null
    spirv-cross "$file" --hlsl --shader-model 65 --entry "$entry" --stage "$stage" >/dev/null
    count=$((count + 1))
done
tools_ms=$(( ($(date +%s%N) - start) / 1000000 ))
echo "spirv-val, spirv-cross --msl and spirv-cross --hlsl over the $count trial modules: $tools_ms ms"
awk -v a="$trials_ms" -v b="$tools_ms" 'BEGIN {
    printf "our trials take %.3f of those tool runs (target: under 0.2)\n", a / b
}'
