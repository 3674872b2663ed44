import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { ToastInput } from "../ui/toasts";
import { FakeSqlDatabase } from "./fakeSql";
import { createWindowRepo, createWrites, guardHydrated, WRITE_FAILED_NOTICE } from "./repo";
import { SqliteRepo, TABLES } from "./sqliteRepo";

let notices: ToastInput[];
let writes: ReturnType<typeof createWrites>;

beforeEach(() => {
  notices = [];
  writes = createWrites((t) => notices.push(t));
  vi.spyOn(console, "error").mockImplementation(() => {});
  vi.spyOn(console, "warn").mockImplementation(() => {});
});

afterEach(() => {
  vi.restoreAllMocks();
});

function deferred() {
  let resolve!: () => void;
  let reject!: (e: unknown) => void;
  const promise = new Promise<void>((res, rej) => {
    resolve = res;
    reject = rej;
  });
  return { promise, resolve, reject };
}

const flush = () => new Promise((r) => setTimeout(r, 0));

describe("writeQueue", () => {
  it("runs writes in call order, one at a time, and goes on after a failure", async () => {
    const log: string[] = [];
    const gates = [deferred(), deferred(), deferred()];
    let running = 0;
    const q = writes.writeQueue(async (i: number) => {
      running++;
      try {
        expect(running).toBe(1);
        log.push("start " + i);
        await gates[i].promise;
        log.push("end " + i);
      } finally {
        running--;
      }
    }, "测试");
    const runs = [q.run(0), q.run(1), q.run(2)];
    await flush();
    expect(log).toEqual(["start 0"]);
    gates[0].reject(new Error("disk full"));
    await expect(runs[0]).rejects.toThrow("disk full");
    await flush();
    expect(log).toEqual(["start 0", "start 1"]);
    gates[1].resolve();
    gates[2].resolve();
    await Promise.all([runs[1], runs[2]]);
    expect(log).toEqual(["start 0", "start 1", "end 1", "start 2", "end 2"]);
    await expect(q.settled()).resolves.toBeUndefined();
  });

  it("shows the failure notice once per episode and again after every store wrote", async () => {
    let failA = true;
    let failB = true;
    const a = writes.writeQueue(async () => {
      if (failA) throw new Error("A");
    }, "日程与待办");
    const b = writes.writeQueue(async () => {
      if (failB) throw new Error("B");
    }, "目标");
    await expect(a.run()).rejects.toThrow("A");
    await expect(b.run()).rejects.toThrow("B");
    await expect(a.run()).rejects.toThrow("A");
    expect(notices).toEqual([{ text: WRITE_FAILED_NOTICE, icon: "bell" }]);
    expect(console.error).toHaveBeenCalledWith("[write] 日程与待办 写盘失败", expect.any(Error));

    failA = false;
    await a.run();
    await expect(b.run()).rejects.toThrow("B"); // B still failing: same episode
    expect(notices).toHaveLength(1);
    failB = false;
    await b.run();
    failA = true;
    await expect(a.run()).rejects.toThrow("A");
    expect(notices).toHaveLength(2);
  });

  it("holds writes requested while the barrier is up, not those queued before", async () => {
    const log: string[] = [];
    const q = writes.writeQueue(async (s: string) => void log.push(s), "偏好");
    const gate = deferred();
    const slow = writes.writeQueue(async () => gate.promise, "慢");
    const before = slow.run();
    writes.holdWrites();
    const during = q.run("during");
    await flush();
    expect(log).toEqual([]);
    gate.resolve();
    await before; // queued before the barrier: not held
    writes.holdWrites(); // already up: nothing changes
    writes.releaseWrites();
    await during;
    expect(log).toEqual(["during"]);
    writes.releaseWrites(); // already down
    await q.run("after");
    expect(log).toEqual(["during", "after"]);
  });
});

describe("guardHydrated", () => {
  it("drops writes before the store has read, without a notice", async () => {
    let hydrated = false;
    const writer = vi.fn(async () => {});
    const q = writes.writeQueue(
      guardHydrated("schedule", () => hydrated, writer),
      "日程与待办",
    );
    await expect(q.run()).resolves.toBeUndefined();
    expect(writer).not.toHaveBeenCalled();
    expect(console.warn).toHaveBeenCalledWith("[schedule] 还没读完就想写,已拦下");
    expect(notices).toEqual([]);
    hydrated = true;
    await q.run();
    expect(writer).toHaveBeenCalledTimes(1);
  });
});

describe("getRepo", () => {
  it("shares one opening between concurrent callers and runs the schema once", async () => {
    const db = new FakeSqlDatabase();
    let loads = 0;
    const { getRepo } = createWindowRepo(() => SqliteRepo.open({ load: async () => (loads++, db) }));
    const [r1, r2] = await Promise.all([getRepo(), getRepo()]);
    expect(r1).toBe(r2);
    expect(await getRepo()).toBe(r1);
    expect(loads).toBe(1);
    expect(db.statements.filter((s) => s.startsWith("CREATE"))).toHaveLength(8);
    expect([...db.tables.keys()]).toEqual(TABLES);
  });

  it("gives a failed opening to every waiting caller and tries again on the next call", async () => {
    let attempt = 0;
    const { getRepo } = createWindowRepo(async () => {
      attempt++;
      if (attempt === 1) throw new Error("数据库打不开");
      return SqliteRepo.attach(new FakeSqlDatabase());
    });
    const both = await Promise.allSettled([getRepo(), getRepo()]);
    expect(both.map((r) => r.status)).toEqual(["rejected", "rejected"]);
    expect(attempt).toBe(1);
    await expect(getRepo()).resolves.toBeInstanceOf(SqliteRepo);
    expect(attempt).toBe(2);
  });

  it("uses local storage in a plain browser", async () => {
    const repo = await createWindowRepo().getRepo();
    await repo.set("prefs", { a: 1 });
    expect(localStorage.getItem("nysk:prefs")).toBe('{"a":1}');
  });
});
