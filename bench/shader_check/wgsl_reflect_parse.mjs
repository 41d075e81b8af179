// Times the npm package wgsl_reflect parsing the composed stages that
// `shader_check --compose DIR` wrote: the median of 20 runs over every .wgsl file of
// DIR, for comparison with our own front end on the same text.
//
//   node wgsl_reflect_parse.mjs MODULE_PATH DIR
//
// MODULE_PATH is wgsl_reflect's wgsl_reflect.module.js (compare.sh installs it into
// a cache folder outside the project; nothing of it is a dependency of the build).
import { readFileSync, readdirSync } from "node:fs";
import { join } from "node:path";
import { pathToFileURL } from "node:url";

const [modulePath, dir] = process.argv.slice(2);
if (!modulePath || !dir) {
    console.error("usage: node wgsl_reflect_parse.mjs MODULE_PATH DIR");
    process.exit(2);
}
const { WgslParser } = await import(pathToFileURL(modulePath).href);
const sources = readdirSync(dir).filter((name) => name.endsWith(".wgsl")).sort()
    .map((name) => ({ name, text: readFileSync(join(dir, name), "utf8") }));
let lines = 0;
for (const { text } of sources) lines += text.split("\n").length - 1;
const runs = [];
for (let run = 0; run < 20; ++run) {
    const start = process.hrtime.bigint();
    for (const { name, text } of sources) {
        try {
            new WgslParser().parse(text);
        } catch (error) {
            console.error(`${name}: wgsl_reflect refuses it: ${error.message ?? error}`);
            process.exit(1);
        }
    }
    runs.push(Number(process.hrtime.bigint() - start) / 1e6);
}
runs.sort((a, b) => a - b);
const median = (runs[9] + runs[10]) / 2;
console.log(`wgsl_reflect: parse of ${sources.length} composed stages (${lines} lines), median of 20 runs: ${median.toFixed(1)} ms`);
