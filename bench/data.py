"""Documents of 1 KB, 100 KB and 1 MB written and read back through the real bridge and SQL service
(the page's repository in the running shell), against the same statements run directly on SQLite
from C++ (bench/sqlite_kv.cpp) in the same run. Prints each figure with its ratio to the baseline."""
import json
import os
import subprocess
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(HERE, "..", "tests", "desktop"))
import harness  # noqa: E402
from test_data import ENTRY  # noqa: E402

SIZES = [(1_000, 200), (100_000, 50), (1_000_000, 10)]

PAGE = ENTRY + r"""
const repo = await m.getRepo();
const out = {};
for (const [size, n] of %s) {
  const doc = { body: "x".repeat(size - 11) };  // JSON text of `size` bytes
  const key = "bench:" + size;
  await repo.set(key, doc);
  let set = 0, get = 0;
  for (let i = 0; i < n; i++) {
    const t0 = performance.now();
    await repo.set(key, doc);
    const t1 = performance.now();
    const back = await repo.get(key);
    const t2 = performance.now();
    if (back.body.length !== doc.body.length) throw new Error("read back differs");
    set += t1 - t0;
    get += t2 - t1;
  }
  out["set_us_" + size] = set * 1000 / n;
  out["get_us_" + size] = get * 1000 / n;
}
return out
"""


def direct():
    folder = tempfile.mkdtemp(prefix="nysk-bench-sqlite-")
    args = [os.path.join(harness.BUILD, "bench_sqlite_kv"), folder]
    for size, n in SIZES:
        args += [str(size), str(n)]
    out = subprocess.run(args, capture_output=True, text=True, check=True).stdout
    subprocess.run(["rm", "-rf", folder], check=False)
    return {k: float(v) for k, v in (line.split("=") for line in out.split())}


def main():
    session = harness.Session()
    try:
        app = session.start()
        page = app.eval("main", PAGE % json.dumps(SIZES))
    finally:
        session.close()
    base = direct()
    print("%-14s %12s %12s %8s" % ("document", "shell µs", "direct µs", "ratio"))
    for size, _ in SIZES:
        for op in ("set", "get"):
            k = "%s_us_%d" % (op, size)
            label = "%s %s" % (op, "1 KB" if size == 1_000 else "100 KB" if size == 100_000 else "1 MB")
            print("%-14s %12.1f %12.1f %7.1fx" % (label, page[k], base[k], page[k] / base[k]))


if __name__ == "__main__":
    main()
