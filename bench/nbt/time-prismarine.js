// Times prismarine-nbt reading and writing one uncompressed NBT file, for bench/nbt.
// Prints one JSON line: the first run (a cold start, as a program that opens one
// file pays it), the median of the runs after it, and the peak memory growth.
//   node time-prismarine.js FILE [RUNS]
'use strict'

const fs = require('fs')
const path = require('path')
const nbt = require(path.join(__dirname, '../../tests/fixtures/nbt/node_modules/prismarine-nbt'))

const file = process.argv[2]
const runs = Number(process.argv[3] || 5)
const bytes = fs.readFileSync(file)
const rssBefore = process.memoryUsage().rss

const times = []
let written = null
for (let i = 0; i <= runs; i++) {
  const start = process.hrtime.bigint()
  const value = nbt.parseUncompressed(bytes)
  written = nbt.writeUncompressed(value)
  times.push(Number(process.hrtime.bigint() - start) / 1e6)
}
if (written.length !== bytes.length) throw new Error(`wrote ${written.length} bytes of ${bytes.length}`)
const later = times.slice(1).sort((a, b) => a - b)
console.log(JSON.stringify({
  first_ms: times[0],
  median_ms: later[Math.floor(later.length / 2)],
  // maxRSS is in KiB.
  peak_growth_bytes: process.resourceUsage().maxRSS * 1024 - rssBefore
}))
