// Node's new URL() over every input of the WPT URL test data, the same work as
// BM_ParseWptInputs in bench/url.cpp (or, given "valid", over the inputs that
// parse, as BM_ParseWptValidInputs). Prints one JSON line with urls_per_second.
// Usage: node bench/url-node.mjs [all|valid] [windows of 0.5 s]

import { readFileSync } from "node:fs";

const data = JSON.parse(
  readFileSync(new URL("../testdata/wpt-url/urltestdata.json", import.meta.url), "utf8"));
const validOnly = process.argv[2] === "valid";
const entries = data
  .filter((e) => typeof e === "object" && !(validOnly && e.failure))
  .map((e) => [e.input, e.base]);

let sink = 0;
function parseAll() {
  for (const [input, base] of entries) {
    try {
      const url = base == null ? new URL(input) : new URL(input, base);
      sink += url.href.length;
    } catch {
      sink += 1;
    }
  }
}

// URLs per second of CPU time (user and system, every thread of the process,
// so the garbage collector's work counts), as Google Benchmark measures ours.
function measure(seconds) {
  let count = 0;
  const start = process.cpuUsage();
  let elapsed = 0;
  do {
    parseAll();
    count += entries.length;
    const used = process.cpuUsage(start);
    elapsed = (used.user + used.system) / 1e6;
  } while (elapsed < seconds);
  return count / elapsed;
}

// The best of several windows: other load on the machine only ever slows a
// window down, so the fastest one is the closest to the parser's own speed.
measure(1);  // Warm-up: let the JIT settle.
const windows = Number(process.argv[3] ?? 5);
let rate = 0;
for (let i = 0; i < windows; ++i) rate = Math.max(rate, measure(0.5));
console.log(JSON.stringify({ urls_per_second: rate, node: process.version, sink: sink > 0 }));
