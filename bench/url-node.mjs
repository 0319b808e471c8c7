// Node's new URL(input, base) over the inputs of the WPT URL test data that
// parse: the same work as BM_NewUrlWptValid in bench/url.cpp. Each input with a
// base parses the base text too, and every result's href is read. Prints one
// JSON line: the best rate and the rate of every window.
// Usage: node bench/url-node.mjs [windows of 0.5 s, default 9]

import { readFileSync } from "node:fs";

const data = JSON.parse(
  readFileSync(new URL("../testdata/wpt-url/urltestdata.json", import.meta.url), "utf8"));
const entries = data
  .filter((e) => typeof e === "object" && !e.failure)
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
// so the garbage collector's work counts), as bench_url measures ours.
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
const windows = [];
for (let i = 0; i < Number(process.argv[2] ?? 9); ++i) windows.push(Math.round(measure(0.5)));
console.log(JSON.stringify({
  urls_per_second: Math.max(...windows), windows, node: process.version, sink: sink > 0,
}));
