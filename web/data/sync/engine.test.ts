// @vitest-environment node
import { afterAll, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { startCloudFake, type CloudFake } from "../../../scripts/fakes/cloudFake.mjs";
import { CLOCK_KEY, engineStateKey, OWNERSHIP_KEY, SYNC_STATE_SAVE_MS, type Timers } from "./engine";
import type { SyncRecord } from "./model";
import { TestDevice } from "./testDevice";

let fake: CloudFake;
let seq = 0;
beforeAll(async () => {
  fake = await startCloudFake();
});
afterAll(() => fake.close());
beforeEach(() => {
  vi.spyOn(console, "warn").mockImplementation(() => {});
  Object.assign(fake.state.sync, { skewMs: 0, clock: () => Date.now(), rejectChange: null, poison: null });
  fake.state.sync.drop.length = 0;
  fake.state.sync.pushes.length = 0;
  fake.state.sync.pulls.length = 0;
});

function account() {
  const phone = "137" + String(++seq).padStart(8, "0");
  return { phone, id: fake.addAccount(phone).id };
}

function device(
  acc: { phone: string; id: string },
  name = "deva",
  extra: Partial<ConstructorParameters<typeof TestDevice>[0]> = {},
) {
  return new TestDevice({
    base: fake.baseUrl,
    tokens: fake.tokensFor(acc.phone),
    device: name + "00000000",
    userKey: acc.id,
    ...extra,
  });
}

const todos = (n: number, from = 0): SyncRecord[] =>
  Array.from({ length: n }, (_, i) => ({
    id: "i" + (from + i),
    title: "待办" + (from + i),
    done: false,
    priority: "mid",
  }));

/** Timers that never fire and record the pass delays asked of them (state saves left out). */
function recordingTimers() {
  const timeouts: number[] = [];
  const timers: Timers = {
    setTimeout: (_fn, ms) => {
      if (ms !== SYNC_STATE_SAVE_MS) timeouts.push(ms);
      return timeouts.length;
    },
    clearTimeout: () => {},
    setInterval: () => null,
    clearInterval: () => {},
  };
  return { timers, timeouts };
}

/** Starts with nothing on the device (no question asked), then creates the records and runs a pass. */
async function startWith(d: TestDevice, lists: Partial<TestDevice["state"]>) {
  await d.engine.start();
  d.edit(() => lists);
  await d.engine.flush();
}

describe("push", () => {
  it("1,250 pending changes go as 200 × 6 and 50", async () => {
    const acc = account();
    const d = device(acc);
    await startWith(d, { todos: todos(1250) });
    expect(fake.state.sync.pushes.map((p) => p.size)).toEqual([200, 200, 200, 200, 200, 200, 50]);
    expect(d.engine.status()).toMatchObject({ phase: "idle", pending: 0, pushedTotal: 1250 });
    expect(fake.syncRecords(acc.id).size).toBe(1250);
  });

  it("a change the server rejects by index is parked; the other 199 go in the next request of the pass", async () => {
    const acc = account();
    const d = device(acc);
    fake.state.sync.rejectChange = (c) => (c.itemId.endsWith(":i3") ? "title: 太长了" : null);
    await startWith(d, { todos: todos(200) });
    expect(fake.state.sync.pushes.map((p) => p.size)).toEqual([199]);
    expect(d.engine.stuckChanges()).toEqual([
      { change: expect.objectContaining({ itemId: "deva00000000:i3" }), why: "changes.3.title: 太长了" },
    ]);
    expect(d.engine.status()).toMatchObject({ phase: "idle", stuck: 1, pending: 0 });
    // a later change of the parked record queues only the newer change
    fake.state.sync.rejectChange = null;
    d.edit((s) => ({ todos: s.todos.map((t) => (t.id === "i3" ? { ...t, title: "短" } : t)) }));
    expect(d.engine.status().stuck).toBe(0);
    await d.engine.flush();
    expect(fake.state.sync.pushes.at(-1)).toEqual({ device: "deva00000000", size: 1 });
    expect(fake.syncRecords(acc.id).get("todo/deva00000000:i3").fields).toEqual({ title: "短" });
  });

  it("a bad entry refused without an index no longer blocks the others: halves down to the one entry", async () => {
    const acc = account();
    const d = device(acc);
    fake.state.sync.poison = (c) => c.itemId.endsWith(":i6");
    await startWith(d, { todos: todos(9) });
    expect(fake.syncRecords(acc.id).size).toBe(8);
    expect(fake.syncRecords(acc.id).has("todo/deva00000000:i6")).toBe(false);
    expect(d.engine.stuckChanges()).toEqual([
      { change: expect.objectContaining({ itemId: "deva00000000:i6" }), why: "payload refused" },
    ]);
    expect(d.engine.status()).toMatchObject({ phase: "idle", stuck: 1, pending: 0, pushedTotal: 8 });
  });

  it("a lost connection is no refusal: nothing is parked, the outbox waits for the retry", async () => {
    const acc = account();
    const { timers, timeouts } = recordingTimers();
    const d = device(acc, "deva", { timers });
    fake.state.sync.drop.push("push");
    await startWith(d, { todos: todos(3) });
    expect(d.engine.stuckChanges()).toEqual([]);
    expect(d.engine.status()).toMatchObject({ phase: "error", pending: 3 });
    expect(timeouts.at(-1)).toBe(1000);
    await d.engine.flush();
    expect(d.engine.status()).toMatchObject({ phase: "idle", pending: 0, failingSince: null, lastError: "" });
    expect(fake.syncRecords(acc.id).size).toBe(3);
  });

  it("failed passes in a row wait 1, 2, 4, 8, 16, 32 s, then 60 s", async () => {
    const acc = account();
    const { timers, timeouts } = recordingTimers();
    const d = device(acc, "deva", { timers });
    await startWith(d, { todos: todos(1) });
    timeouts.length = 0;
    d.edit((s) => ({ todos: [...s.todos, ...todos(1, 5)] }));
    expect(timeouts).toEqual([800]);
    timeouts.length = 0;
    for (let i = 0; i < 8; i++) {
      fake.state.sync.drop.push("push");
      await d.engine.flush();
    }
    expect(timeouts).toEqual([1000, 2000, 4000, 8000, 16000, 32000, 60000, 60000]);
    const failingSince = d.engine.status().failingSince;
    expect(failingSince).toEqual(expect.any(Number));
    expect(d.statuses.filter((s) => s.phase === "error").every((s) => s.failingSince === failingSince)).toBe(true);
  });

  it("ten local edits within 800 ms set one pass timer", async () => {
    const acc = account();
    const { timers, timeouts } = recordingTimers();
    const d = device(acc, "deva", { timers });
    await d.engine.start();
    timeouts.length = 0;
    for (let i = 0; i < 10; i++) d.edit((s) => ({ todos: [...s.todos, ...todos(1, i)] }));
    expect(timeouts).toEqual(Array(10).fill(800));
    const before = fake.state.sync.pushes.length;
    await d.engine.flush();
    expect(fake.state.sync.pushes.length - before).toBe(1);
  });
});

describe("pull", () => {
  it.each([
    [1120, [500, 500, 120]],
    [1000, [500, 500, 0]],
  ])("%d records come in pages %j", async (n, pages) => {
    const acc = account();
    const a = device(acc, "deva");
    await startWith(a, { todos: todos(n) });
    const b = device(acc, "devb");
    fake.state.sync.pulls.length = 0;
    await b.engine.start();
    expect(fake.state.sync.pulls.map((p) => p.limit)).toEqual(pages.map(() => 500));
    expect(b.state.todos.length).toBe(n);
    expect(b.engine.status().cloudSeq).toBe(n);
    expect(b.state.todos[0]).toEqual({ id: "deva00000000:i0", title: "待办0", done: false, priority: "mid" });
    expect(pages.length).toBe(fake.state.sync.pulls.length);
  });

  it("keeps the server clock offset, replaced only by a jump of more than 30 s", async () => {
    const acc = account();
    const d = device(acc);
    fake.state.sync.skewMs = 40_000;
    await d.engine.start();
    const kept = (await d.repo.get(CLOCK_KEY)) as number;
    expect(Math.abs(kept - 40_000)).toBeLessThan(2_000);
    fake.state.sync.skewMs = 60_000;
    await d.engine.flush();
    expect(await d.repo.get(CLOCK_KEY)).toBe(kept);
    fake.state.sync.skewMs = 80_000;
    await d.engine.flush();
    expect(Math.abs(((await d.repo.get(CLOCK_KEY)) as number) - 80_000)).toBeLessThan(2_000);
  });

  it("a record deleted elsewhere right after this device edited it is reported as a lost edit", async () => {
    const acc = account();
    const a = device(acc, "deva");
    const b = device(acc, "devb");
    await startWith(a, { todos: todos(1) });
    await b.engine.start();
    a.edit((s) => ({ todos: s.todos.map((t) => ({ ...t, title: "改过" })) }));
    await a.engine.flush();
    b.edit((s) => ({
      todos: [],
      trash: s.todos.map((t) => ({ ...t, deletedAt: new Date(Date.now() + 1000).toISOString() })),
    }));
    await b.engine.flush();
    await a.engine.flush();
    expect(a.lostEdits).toEqual([{ kind: "todo", id: "i0", title: "改过", inTrash: true }]);
    expect(a.state.trash.map((t) => [t.id, t.title])).toEqual([["i0", "改过"]]);
  });
});

describe("ownership gate", () => {
  it("asks before bringing records already on the device; leaving them keeps them out of sync", async () => {
    const acc = account();
    const d = device(acc);
    d.state.events = [{ id: "i1", title: "旧日程", startAt: "2026-01-02T09:00:00", repeat: "none" }];
    d.state.goals = [{ id: "g1", title: "跑步" }];
    await d.engine.start();
    expect(d.engine.status()).toMatchObject({ phase: "needs-choice", choice: { event: 1, goal: 1 } });
    expect(fake.state.sync.pushes).toEqual([]);
    await d.engine.choose(false);
    expect(d.engine.status()).toMatchObject({ phase: "idle", leftBehind: 2, leftBehindBy: { event: 1, goal: 1 } });
    d.edit(() => ({ todos: todos(1) }));
    await d.engine.flush();
    expect([...fake.syncRecords(acc.id).keys()]).toEqual(["todo/deva00000000:i0"]);
    await d.engine.bringRest();
    expect([...fake.syncRecords(acc.id).keys()].sort()).toEqual([
      "event/deva00000000:i1",
      "goal/deva00000000:g1",
      "todo/deva00000000:i0",
    ]);
    expect(((await d.repo.get(OWNERSHIP_KEY)) as { chosen: string[] }).chosen).toEqual([acc.id]);
  });

  it("claims records that sit only in trash lists without asking", async () => {
    const acc = account();
    const d = device(acc);
    d.state.trash = [{ id: "i9", title: "旧", done: false, deletedAt: new Date().toISOString() }];
    await d.engine.start();
    expect(d.engine.status().phase).toBe("idle");
    expect(fake.syncRecords(acc.id).has("todo/deva00000000:i9")).toBe(true);
  });

  it("switching accounts keeps each account's state under its own key", async () => {
    const one = account();
    const two = account();
    const d = device(one);
    await startWith(d, { todos: todos(2) });
    await d.engine.stop();
    const other = new TestDevice({ ...d.options, tokens: fake.tokensFor(two.phone), userKey: two.id, repo: d.repo });
    other.state = d.state;
    await other.engine.start();
    expect(other.engine.status()).toMatchObject({ phase: "idle", localItemsForeign: 2, localItemsMine: 0 });
    expect(fake.syncRecords(two.id).size).toBe(0);
    expect(((await d.repo.get(engineStateKey(one.id))) as { cursor: number }).cursor).toBe(2);
    expect(((await d.repo.get(engineStateKey(two.id))) as { cursor: number }).cursor).toBe(0);
  });
});

describe("parent migration", () => {
  it("namespaces bare parent ids of the stored snapshot and points this account's children at them", async () => {
    const acc = account();
    const d = device(acc);
    const peer = "devp00000000";
    await d.repo.set(OWNERSHIP_KEY, { owner: { "todo/i5": acc.id }, declined: {}, chosen: [acc.id] });
    await d.repo.set(engineStateKey(acc.id), {
      v: 1,
      snap: {
        todo: {
          "deva00000000:i5": {
            fields: { title: "子", parentId: "i1" },
            fieldTs: { title: [1, peer], parentId: [1, peer] },
            deletedAt: null,
          },
        },
      },
      outbox: {},
      cursor: 0,
      stuck: {},
      pushedTotal: 0,
      lastOkAt: null,
    });
    d.state.todos = [{ id: "i5", title: "子", parentId: "i1", done: false, priority: "mid" }];
    await d.engine.start();
    expect(d.applied[0].todos).toEqual([
      { id: "i5", title: "子", parentId: peer + ":i1", done: false, priority: "mid" },
    ]);
    expect(d.state.todos[0].parentId).toBe(peer + ":i1");
    // the parent already stands namespaced in the snapshot: only the fields it never held are sent
    expect(fake.syncRecords(acc.id).get("todo/deva00000000:i5").fields).toEqual({ done: false, priority: "mid" });
  });
});
