// @vitest-environment node
// One sync pass against the cloud fake (push 1,000 changes, pull 10,000 records in pages, merge),
// beside fetching the same pages without merging; and the merge alone beside a plain copy.
// Run: npx vitest bench --run web/data/sync
import { afterAll, beforeAll, bench, describe, vi } from "vitest";
import { startCloudFake, type CloudFake } from "../../../scripts/fakes/cloudFake.mjs";
import { OWNERSHIP_KEY, SYNC_PULL_PAGE } from "./engine";
import { mergePulled } from "./merge";
import { emptyLocalState, type SyncItem, type SyncRecord } from "./model";
import { TestDevice } from "./testDevice";

const RECORDS = 10_000;
const CHANGES = 1_000;
let fake: CloudFake;
let phone = "";
let account = "";
let items: SyncItem[] = [];
let seq = 0;

const todos = (n: number, prefix: string): SyncRecord[] =>
  Array.from({ length: n }, (_, i) => ({
    id: prefix + i,
    title: "待办 " + i,
    done: i % 3 === 0,
    priority: "mid",
    note: "备注 " + i,
    tags: ["工作"],
  }));

function device(name: string) {
  return new TestDevice({
    base: fake.baseUrl,
    tokens: fake.tokensFor(phone),
    device: name + String(++seq).padStart(8, "0"),
    userKey: account,
  });
}

/** A device that has answered the ownership question already, with 1,000 new to-dos: its first pass. */
async function onePass(): Promise<void> {
  const d = device("devb");
  await d.repo.set(OWNERSHIP_KEY, { owner: {}, declined: {}, chosen: [account] });
  d.state.todos = todos(CHANGES, "n");
  await d.engine.start();
  if (d.state.todos.length !== RECORDS + CHANGES || fake.state.sync.pushes.at(-1)?.device !== d.options.device)
    throw new Error("the pass did not push and pull everything");
  // the next pass starts from the same 10,000 records on the server
  const records = fake.syncRecords(account);
  for (const key of [...records.keys()]) if (key.includes(d.options.device)) records.delete(key);
}

async function rawPages(): Promise<void> {
  const token = fake.tokensFor(phone).accessToken;
  let since = 0;
  for (;;) {
    const r = await fetch(fake.baseUrl + "/v1/sync/pull?since=" + since + "&limit=" + SYNC_PULL_PAGE, {
      headers: { authorization: "Bearer " + token },
    });
    const page = (await r.json()) as { items: SyncItem[] };
    if (!page.items.length) return;
    since = page.items[page.items.length - 1].seq;
    if (page.items.length < SYNC_PULL_PAGE) return;
  }
}

const mergeAll = () => mergePulled(emptyLocalState(), {}, items, { device: "devz00000000", now: Date.now() });
const plainCopy = () => {
  const state = emptyLocalState();
  for (const it of items) state.todos.push({ id: it.itemId, ...it.fields });
  return state;
};

async function median(fn: () => unknown, rounds = 5): Promise<number> {
  await fn();
  const times: number[] = [];
  for (let r = 0; r < rounds; r++) {
    const t0 = performance.now();
    await fn();
    times.push(performance.now() - t0);
  }
  return times.sort((a, b) => a - b)[Math.floor(rounds / 2)];
}

beforeAll(async () => {
  vi.spyOn(console, "warn").mockImplementation(() => {});
  fake = await startCloudFake();
  phone = "13300000000";
  account = fake.addAccount(phone).id;
  const seed = device("deva");
  await seed.engine.start();
  seed.edit(() => ({ todos: todos(RECORDS, "s") }));
  await seed.engine.flush();
  const token = fake.tokensFor(phone).accessToken;
  const r = await fetch(fake.baseUrl + "/v1/sync/pull?since=0&limit=" + RECORDS, {
    headers: { authorization: "Bearer " + token },
  });
  items = ((await r.json()) as { items: SyncItem[] }).items;
  fake.state.requests.length = 0;
}, 0);
afterAll(async () => {
  const pass = await median(onePass, 3);
  const raw = await median(rawPages, 3);
  const merge = await median(mergeAll);
  const copy = await median(plainCopy);
  console.log(
    [
      `sync pass (push ${CHANGES}, pull ${RECORDS}+ in pages of ${SYNC_PULL_PAGE}, merge): ${pass.toFixed(0)} ms; ` +
        `fetching the same pages alone ${raw.toFixed(0)} ms; ratio ${(pass / raw).toFixed(1)}x (aim: under 20x: each page is merged, diffed again and saved whole)`,
      `mergePulled of ${items.length} records: ${merge.toFixed(1)} ms; plain object copy ${copy.toFixed(2)} ms; ` +
        `ratio ${(merge / copy).toFixed(0)}x (aim: under 150x, the values checked field by field)`,
    ].join("\n"),
  );
  await fake.close();
}, 0);

describe("sync", () => {
  bench("baseline: plain object copy of 10,000 pulled records", () => void plainCopy());
  bench("mergePulled of 10,000 pulled records", () => void mergeAll(), { iterations: 5 });
});
