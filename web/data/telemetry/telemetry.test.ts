// @vitest-environment node
import { afterAll, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { startCloudFake, type CloudFake } from "../../../scripts/fakes/cloudFake.mjs";
import { ANON_ID_KEY, createTelemetry, QUEUE_KEY, TELEMETRY_OFF_KEY, type TelemetryEvent } from "./telemetry";
import { MemoryStorage } from "../cloud/memoryStorage";

let fake: CloudFake;
let storage: MemoryStorage;
let clock: number;
let timers: { fn: () => void; ms: number }[];

beforeAll(async () => {
  fake = await startCloudFake();
});
afterAll(() => fake.close());
beforeEach(() => {
  storage = new MemoryStorage();
  clock = 1_700_000_000_000;
  timers = [];
  fake.state.telemetry.events.length = 0;
  fake.state.telemetry.crashes.length = 0;
  fake.state.telemetry.down = false;
});

function setup(base = fake.baseUrl) {
  return createTelemetry({
    base: () => base,
    storage: () => storage,
    now: () => clock,
    version: "0.3.15",
    setTimer: (fn, ms) => void timers.push({ fn, ms }),
  });
}

const names = (events: TelemetryEvent[]) => events.map((e) => e.name);
const sent = () => fake.state.telemetry.events.flatMap((b) => names(b.events));
const range = (from: number, to: number) => Array.from({ length: to - from }, (_, i) => "e" + (from + i));

describe("event batches", () => {
  it("150 queued events: 100 sent, the other 50 kept and sent by the next flush", async () => {
    const t = setup();
    for (let i = 0; i < 150; i++) t.track("e" + i, { i });
    await t.flushTelemetry();
    expect(sent()).toEqual(range(0, 100));
    expect(names(t.queued())).toEqual(range(100, 150));
    await t.flushTelemetry();
    expect(sent()).toEqual(range(0, 150));
    expect(t.queued()).toEqual([]);
    expect(storage.getItem(QUEUE_KEY)).toBeNull();
    const [first] = fake.state.telemetry.events;
    expect(first).toMatchObject({ version: "0.3.15", anonId: storage.getItem(ANON_ID_KEY) });
    expect(first.events[3]).toEqual({ name: "e3", ts: clock, props: { i: 3 } });
  });

  it("250 events queued offline keep the last 200; the next send delivers the first 100 of them", async () => {
    const t = setup();
    fake.state.telemetry.down = true;
    for (let i = 0; i < 250; i++) t.track("e" + i);
    await t.flushTelemetry();
    expect(names(t.queued())).toEqual(range(50, 250));
    fake.state.telemetry.down = false;
    await t.flushTelemetry();
    expect(sent()).toEqual(range(50, 150));
    expect(names(t.queued())).toEqual(range(150, 250));
  });

  it("a failed send puts the batch back before what was queued meanwhile", async () => {
    const t = setup();
    t.track("a");
    t.track("b");
    fake.state.telemetry.down = true;
    const flushing = t.flushTelemetry();
    t.track("c");
    await flushing;
    expect(names(t.queued())).toEqual(["a", "b", "c"]);
  });

  it("the first event schedules one flush in 10 s", async () => {
    const t = setup();
    t.track("a");
    t.track("b");
    expect(timers.map((x) => x.ms)).toEqual([10_000]);
    timers[0].fn();
    await vi.waitFor(() => expect(sent()).toEqual(["a", "b"]), { timeout: 60_000 });
    t.track("c");
    expect(timers.length).toBe(2);
  });

  it("nothing is sent without a base address, and the queue stays", async () => {
    const t = setup("");
    t.track("a");
    await t.flushTelemetry();
    expect(names(t.queued())).toEqual(["a"]);
    expect(fake.state.telemetry.events).toEqual([]);
  });
});

describe("switching telemetry off", () => {
  it("deletes the queue and the anonymous id; on again, a new id is made on the next send", async () => {
    const t = setup();
    t.track("a");
    await t.flushTelemetry();
    const firstId = storage.getItem(ANON_ID_KEY);
    expect(firstId).toMatch(/^[0-9a-z]+$/);
    t.track("b");
    t.setTelemetryEnabled(false);
    expect(storage.getItem(TELEMETRY_OFF_KEY)).toBe("1");
    expect(storage.getItem(ANON_ID_KEY)).toBeNull();
    expect(storage.getItem(QUEUE_KEY)).toBeNull();
    t.track("ignored");
    expect(t.queued()).toEqual([]);
    await t.reportCrash("crash", "TypeError");
    expect(fake.state.telemetry.crashes).toEqual([]);
    t.setTelemetryEnabled(true);
    expect(t.telemetryEnabled()).toBe(true);
    clock += 1;
    t.track("c");
    await t.flushTelemetry();
    const secondId = fake.state.telemetry.events[1].anonId;
    expect(secondId).toBeTruthy();
    expect(secondId).not.toBe(firstId);
  });
});

describe("crash reports", () => {
  it("two crashes within 5 s send one report; a third after 5 s is sent", async () => {
    const t = setup();
    await t.reportCrash("crash", "TypeError: x");
    clock += 4_999;
    await t.reportCrash("crash", "RangeError: y");
    clock += 1;
    await t.reportCrash("crash", "SyntaxError: z");
    expect(fake.state.telemetry.crashes.map((c) => c.message)).toEqual(["TypeError", "SyntaxError"]);
  });

  it("labels the message with its tokens and sends the scrubbed frames", async () => {
    const t = setup();
    const stack = [
      "TypeError: cannot read 「买菜」",
      "    at addTodo (app.js:10:5)",
      '    at render "秘密的标题" (日程.js:3:1)',
      "some words that are no frame",
      "save@http://127.0.0.1/app.js:42:7",
    ].join("\n");
    await t.reportAiError('TypeError while sending "老板的名字" got HTTP_404', "tool");
    clock += 10_000;
    await t.reportCrash("crash", "nothing known here", stack);
    const [ai, crash] = fake.state.telemetry.crashes;
    expect(ai).toEqual({ kind: "ai_error", message: "TypeError HTTP_404", version: "0.3.15", ts: clock - 10_000 });
    expect(crash.message).toBe("unlabeled");
    // runs of three or more blanks (indents and the newline before them) collapse into one space
    expect(crash.stack).toBe(" at addTodo (app.js:10:5) at render ‹› (.js:3:1)\nsave@http://127.0.0.1/app.js:42:7");
  });
});
