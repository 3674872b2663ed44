// @vitest-environment node
// Devices of one account editing, deleting and restoring at random, with random sync passes,
// small pages and replies lost on the way, all end with the same records, and no change the
// server acknowledged is lost.
import { afterAll, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { startCloudFake, type CloudFake } from "../../../scripts/fakes/cloudFake.mjs";
import { stampBeats, SYNC_FIELDS, toWireId, type FieldStamp, type SyncRecord } from "./model";
import { TestDevice } from "./testDevice";

let fake: CloudFake;
beforeAll(async () => {
  fake = await startCloudFake();
});
afterAll(() => fake.close());
beforeEach(() => {
  vi.spyOn(console, "warn").mockImplementation(() => {});
  fake.state.sync.drop.length = 0;
  fake.state.sync.skewMs = 0;
});

function prng(seed: number) {
  let a = seed >>> 0;
  return () => {
    a = (a + 0x6d2b79f5) >>> 0;
    let t = a;
    t = Math.imul(t ^ (t >>> 15), t | 1);
    t ^= t + Math.imul(t ^ (t >>> 7), t | 61);
    return ((t ^ (t >>> 14)) >>> 0) / 4294967296;
  };
}

type Ledger = Map<string, { device: string; field: string; value: unknown }>;

/** The records of a device in wire form, synchronised fields only, sorted; trash without its time text. */
function canonical(d: TestDevice): Record<string, unknown[]> {
  const wire = (r: SyncRecord, kind: "event" | "todo") => {
    const out: Record<string, unknown> = { id: toWireId(r.id, d.options.device) };
    for (const f of SYNC_FIELDS[kind]) if (r[f] !== undefined) out[f] = r[f];
    return out;
  };
  const sorted = (list: Record<string, unknown>[]) => list.sort((a, b) => String(a.id).localeCompare(String(b.id)));
  return {
    events: sorted(d.state.events.map((r) => wire(r, "event"))),
    todos: sorted(d.state.todos.map((r) => wire(r, "todo"))),
    trash: sorted(d.state.trash.map((r) => wire(r, "todo"))),
  };
}

async function run(seed: number, deviceCount: number, steps: number): Promise<void> {
  const rand = prng(seed);
  const pick = <T>(list: readonly T[]): T | undefined => list[Math.floor(rand() * list.length)];
  let clock = 1_800_000_000_000;
  fake.state.sync.clock = () => clock;
  fake.state.sync.skewMs = Math.round((rand() - 0.5) * 120_000);
  const phone = "139" + String(seed).padStart(8, "0").slice(-8);
  const account = fake.addAccount(phone);
  const devices = Array.from({ length: deviceCount }, (_, i) => {
    const device = "dev" + i + "x".repeat(8) + String.fromCharCode(97 + i);
    return new TestDevice({
      base: fake.baseUrl,
      tokens: fake.tokensFor(phone),
      device,
      userKey: account.id,
      clock: () => clock,
      pushBatch: 1 + Math.floor(rand() * 4),
      pullPage: 1 + Math.floor(rand() * 4),
    });
  });
  const ledger: Ledger = new Map();
  const note = (d: TestDevice, id: string, field: string, value: unknown) =>
    ledger.set(d.options.device + "|" + toWireId(id, d.options.device) + "|" + field, {
      device: d.options.device,
      field,
      value,
    });
  const forget = (d: TestDevice, id: string) => {
    const prefix = d.options.device + "|" + toWireId(id, d.options.device) + "|";
    for (const k of [...ledger.keys()]) if (k.startsWith(prefix)) ledger.delete(k);
  };
  let counter = 0;
  for (const d of devices) await d.engine.start();

  for (let step = 0; step < steps; step++) {
    clock += 1 + Math.floor(rand() * 3000);
    const d = pick(devices)!;
    // now and then the change lands while a pass of the same device is on the wire
    const inFlight = rand() < 0.2 ? d.engine.flush() : null;
    await step_(d, step);
    await inFlight;
  }

  async function step_(d: TestDevice, step: number): Promise<void> {
    const roll = rand();
    const s = d.state;
    if (roll < 0.15) {
      const id = "i" + ++counter;
      const title = "日程" + counter;
      d.edit(() => ({
        events: [...s.events, { id, title, startAt: "2026-01-02T09:00:00", repeat: "none", activity: [] }],
      }));
      note(d, id, "title", title);
    } else if (roll < 0.3) {
      const id = "i" + ++counter;
      const title = "待办" + counter;
      d.edit(() => ({ todos: [...s.todos, { id, title, done: false, priority: "mid" }] }));
      note(d, id, "title", title);
    } else if (roll < 0.5) {
      const listName = rand() < 0.5 ? "events" : "todos";
      const target = pick(s[listName]);
      if (!target) return;
      const field = pick(["title", "note"])!;
      const value = field === "note" && rand() < 0.3 ? undefined : field + "@" + d.options.device + "#" + step;
      d.edit(() => ({
        [listName]: s[listName].map((r) => {
          if (r.id !== target.id) return r;
          const next: SyncRecord = { ...r, [field]: value };
          if (value === undefined) delete next[field];
          return next;
        }),
      }));
      if (target[field] !== value) note(d, target.id, field, value ?? null);
    } else if (roll < 0.58) {
      const target = pick(s.events);
      if (!target) return;
      d.edit(() => ({ events: s.events.filter((r) => r.id !== target.id) }));
      forget(d, target.id);
    } else if (roll < 0.66) {
      const target = pick(s.todos);
      if (!target) return;
      d.edit(() => ({
        todos: s.todos.filter((r) => r.id !== target.id),
        trash: [...s.trash, { ...target, deletedAt: new Date(clock).toISOString() }],
      }));
    } else if (roll < 0.72) {
      const target = pick(s.trash);
      if (!target) return;
      const { deletedAt: _d, ...rest } = target;
      d.edit(() => ({ trash: s.trash.filter((r) => r.id !== target.id), todos: [...s.todos, rest as SyncRecord] }));
    } else if (roll < 0.76) {
      const target = pick(s.trash);
      if (!target) return;
      d.edit(() => ({ trash: s.trash.filter((r) => r.id !== target.id) }));
      forget(d, target.id);
    } else if (roll < 0.84) {
      fake.state.sync.drop.push(rand() < 0.5 ? "push" : "pull");
      await d.engine.flush();
      fake.state.sync.drop.length = 0;
    } else {
      await d.engine.flush();
    }
  }

  // final full passes, until nobody has anything left to send
  for (let round = 0; round < 4; round++) for (const d of devices) await d.engine.flush();

  const first = canonical(devices[0]);
  for (const d of devices) {
    expect(d.engine.status().phase, "phase of " + d.options.device).toBe("idle");
    expect(d.engine.outboxSize(), "outbox of " + d.options.device).toBe(0);
    expect(d.engine.stuckChanges(), "stuck of " + d.options.device).toEqual([]);
    expect(canonical(d), "records of " + d.options.device).toEqual(first);
  }

  // every last local write was acknowledged, and a live record holds the newest acknowledged value
  const log = fake.syncLog(account.id);
  const newest = new Map<string, { stamp: FieldStamp; value: unknown }>();
  for (const { change } of log)
    for (const [f, v] of Object.entries(change.fields as Record<string, unknown>)) {
      const key = change.itemId + "|" + f;
      const stamp = change.fieldTs[f] as FieldStamp;
      const was = newest.get(key);
      if (!was || stampBeats(stamp, was.stamp)) newest.set(key, { stamp, value: v });
    }
  for (const [key, entry] of ledger) {
    const itemId = key.split("|")[1];
    const acked = log.some(
      (l) =>
        l.device === entry.device &&
        l.change.itemId === itemId &&
        JSON.stringify(l.change.fields[entry.field]) === JSON.stringify(entry.value),
    );
    expect(acked, "acknowledged " + key + " = " + JSON.stringify(entry.value)).toBe(true);
  }
  const live = [...(first.events as SyncRecord[]), ...(first.todos as SyncRecord[])];
  for (const rec of live)
    for (const f of ["title", "note"]) {
      const win = newest.get(rec.id + "|" + f);
      if (win) expect(rec[f] ?? null, rec.id + " " + f).toEqual(win.value);
    }
}

// SYNC_SEED=<seed> runs that one interleaving again.
const SEEDS = process.env.SYNC_SEED
  ? [Number(process.env.SYNC_SEED)]
  : Array.from({ length: 40 }, (_, i) => 1000 + i * 7919);

describe("convergence", () => {
  it.each([2, 3])(
    "%d devices over many seeded interleavings",
    async (count) => {
      for (const seed of SEEDS) {
        try {
          await run(seed, count, 120);
        } catch (e) {
          console.error("[sync] convergence failed: SYNC_SEED=" + seed + " on " + count + " devices");
          throw e;
        }
      }
    },
    0,
  );
});
