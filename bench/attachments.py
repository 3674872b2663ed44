"""Benchmark: a 10 MB attachment written and read through the real bridge, against the same bytes
written (with fsync) and read by plain C++ in the same run. Prints throughputs and their ratio."""
import json
import os
import statistics
import subprocess
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "desktop"))
import harness  # noqa: E402

SIZE = 10 * 1024 * 1024
ROUNDS = int(os.environ.get("NYSK_BENCH_ROUNDS", "7"))

PAGE = """
const n = %d, rounds = %d;
const bytes = new Uint8Array(n);
for (let i = 0; i < n; i++) bytes[i] = Math.imul(i, 2654435761) >>> 24;
const write = [], read = [];
for (let r = 0; r < rounds; r++) {
  let t0 = performance.now();
  await window.__NYSK__.invoke("attachment_write", bytes, {headers: {"x-id": "bench_1"}});
  write.push(performance.now() - t0);
  t0 = performance.now();
  const back = new Uint8Array(await window.__NYSK__.invoke("attachment_read", {id: "bench_1"}));
  read.push(performance.now() - t0);
  if (back.length !== n || back[n - 1] !== bytes[n - 1]) throw new Error("read back differs");
}
await window.__NYSK__.invoke("attachment_delete", {id: "bench_1"});
return {write_ms: write, read_ms: read};
"""


def mb_per_s(ms):
    return SIZE / (1024 * 1024) / (statistics.median(ms) / 1000)


def main():
    build = harness.BUILD
    session = harness.Session()
    try:
        app = session.start()
        bridge = app.eval("main", PAGE % (SIZE, ROUNDS))
        folder = os.path.join(session.data_dir, "attachments")
        out = subprocess.run([os.path.join(build, "bench_attachments_baseline"), folder, str(SIZE), str(ROUNDS)],
                             check=True, capture_output=True, text=True).stdout
        base = json.loads(out)
    finally:
        session.close()
    rows = []
    for op in ("write", "read"):
        b, c = mb_per_s(bridge[op + "_ms"]), mb_per_s(base[op + "_ms"])
        rows.append((op, b, c))
        print("[bench] attachments %s 10 MB: bridge %.0f MB/s (median %.1f ms), C++ file %.0f MB/s (median %.1f ms), "
              "ratio bridge/C++ %.2f (aim >= 0.70)" % (op, b, statistics.median(bridge[op + "_ms"]), c,
                                                       statistics.median(base[op + "_ms"]), b / c))
    return 0


if __name__ == "__main__":
    sys.exit(main())
