// @vitest-environment node
import { afterAll, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { startCloudFake, type CloudFake } from "../../../scripts/fakes/cloudFake.mjs";
import { createCloudAccount, TOKEN_KEY } from "../cloud/account";
import { MemoryStorage } from "../cloud/memoryStorage";
import { MemoryRepo } from "../memoryRepo";
import type { ToastInput } from "../../ui/toasts";
import { engineStateKey, type SyncStatus } from "./engine";
import { emptyLocalState, type LostEdit, type SyncLocalState } from "./model";
import { createSyncTransport } from "./transport";
import {
  createSyncWiring,
  DEVICE_KEY,
  type ReminderLike,
  deviceIdOf,
  lostEditsText,
  newDeviceId,
  userKeyOf,
} from "./wiring";

const b64 = (v: unknown) => Buffer.from(JSON.stringify(v)).toString("base64url");

describe("userKeyOf", () => {
  it.each([
    [null, null],
    ["", null],
    ["onepart", null],
    ["a." + Buffer.from("not json").toString("base64url") + ".c", null],
    ["a." + b64({ sub: "" }) + ".c", null],
    ["a." + b64({ sub: 7 }) + ".c", null],
    ["a." + b64({ sub: "u-1" }) + ".c", "u-1"],
    ["a." + b64({ sub: "账号-1" }), "账号-1"],
  ])("%s → %s", (token, want) => expect(userKeyOf(token)).toBe(want));
});

describe("device id", () => {
  it("is 12 lower-case base-36 characters from the random source, drawn once and kept", async () => {
    const random = vi.fn((b: Uint8Array) => b.map((_, i) => i * 7));
    expect(newDeviceId(random)).toMatch(/^[a-z0-9]{12}$/);
    expect(newDeviceId(random)).toBe(
      [0, 7, 14, 21, 28, 35, 42, 49, 56, 63, 70, 77].map((n) => (n % 36).toString(36)).join(""),
    );
    const repo = new MemoryRepo();
    const first = await deviceIdOf(repo);
    expect(first).toMatch(/^[a-z0-9]{12}$/);
    expect(await deviceIdOf(repo)).toBe(first);
    expect(await repo.get(DEVICE_KEY)).toBe(first);
  });
});

describe("lostEditsText", () => {
  const e = (over: Partial<LostEdit>): LostEdit => ({
    kind: "todo",
    id: "i1",
    title: "写周报",
    inTrash: true,
    ...over,
  });
  it.each<[string, LostEdit[], string]>([
    ["one in the trash", [e({})], "「写周报」在另一台设备上删掉了;它连同这台设备上的改动一起在垃圾箱里,可以恢复"],
    [
      "several in two trash lists",
      [e({}), e({ kind: "goal", title: "跑步" })],
      "「写周报」等 2 项在另一台设备上删掉了;它们连同这台设备上的改动一起在垃圾箱、最近删除里,可以恢复",
    ],
    [
      "some in the trash",
      [e({}), e({ kind: "event", title: "开会", inTrash: false })],
      "「写周报」等 2 项在另一台设备上删掉了;其中 1 项连同改动在垃圾箱里、可以恢复,其余的改动没有保留",
    ],
    [
      "none in the trash",
      [e({ kind: "event", title: "一".repeat(30), inTrash: false })],
      "「" + "一".repeat(24) + "…」在另一台设备上删掉了;这台设备上对它的改动没有保留",
    ],
    [
      "a slot of a todo",
      [e({ kind: "slot", title: "", of: "写周报", inTrash: false })],
      "「写周报」的一段时间槽在另一台设备上删掉了;这台设备上对它的改动没有保留",
    ],
    [
      "an untitled record",
      [e({ kind: "focus", title: "", inTrash: false })],
      "一条专注记录在另一台设备上删掉了;这台设备上对它的改动没有保留",
    ],
  ])("%s", (_, edits, want) => expect(lostEditsText(edits)).toBe(want));
});

describe("sync wiring", () => {
  let fake: CloudFake;
  beforeAll(async () => {
    fake = await startCloudFake();
  });
  afterAll(() => fake.close());

  let storage: MemoryStorage;
  let repo: MemoryRepo;
  let state: SyncLocalState;
  let statuses: SyncStatus[];
  let prefs: { syncEnabled: boolean; offline: boolean };
  let authed: boolean;
  let listener: () => void;
  let clock: number;
  let toasts: ToastInput[];
  let overlay: ((item: ReminderLike) => ReminderLike) | null;

  beforeEach(() => {
    storage = new MemoryStorage();
    repo = new MemoryRepo();
    state = emptyLocalState();
    statuses = [];
    prefs = { syncEnabled: true, offline: false };
    authed = true;
    listener = () => {};
    clock = Date.now();
    toasts = [];
    overlay = null;
  });

  function wiring() {
    const client = createCloudAccount({ base: fake.baseUrl, storage });
    return createSyncWiring({
      account: () => ({ enabled: true, authed, token: client.getToken() }),
      prefs: () => prefs,
      watch: (fn) => {
        listener = fn;
        return () => (listener = () => {});
      },
      getRepo: async () => repo,
      transport: () => createSyncTransport(client),
      collectSyncState: () => state,
      applySyncState: async (s) => void (state = s),
      subscribeStores: () => () => {},
      hydrationPending: () => [],
      setStatus: (s) => void statuses.push(s),
      toast: (t) => void toasts.push(t),
      setReminderOverlay: (o) => void (overlay = o),
      now: () => clock,
    });
  }
  const signIn = (phone: string) => {
    const tokens = fake.tokensFor(phone);
    storage.setItem(TOKEN_KEY, tokens.accessToken);
    return userKeyOf(tokens.accessToken)!;
  };

  it("runs one engine per account, saves each account's state under its own key, and stops on sign-out", async () => {
    fake.addAccount("13600000001");
    fake.addAccount("13600000002");
    const one = signIn("13600000001");
    const w = wiring();
    const stop = w.startSyncWiring();
    await w.restartSyncEngine();
    expect(statuses.at(-1)).toMatchObject({ phase: "idle" });
    state = { ...state, todos: [{ id: "i1", title: "a", done: false, priority: "mid" }] };
    await w.engine()!.flush();
    expect(fake.syncRecords(one).size).toBe(1);

    const two = signIn("13600000002");
    authed = true;
    listener();
    await w.restartSyncEngine();
    expect(w.engine()).not.toBeNull();
    expect(((await repo.get(engineStateKey(one))) as { cursor: number }).cursor).toBe(1);
    expect(fake.syncRecords(two).size).toBe(0);

    authed = false;
    listener();
    await w.restartSyncEngine();
    expect(w.engine()).toBeNull();
    expect(statuses.at(-1)!.phase).toBe("off");
    stop();
  });

  it("a token whose middle part is not JSON runs no engine although the user is signed in", async () => {
    storage.setItem(TOKEN_KEY, "a.bm90IGpzb24.c");
    const w = wiring();
    w.startSyncWiring();
    await w.restartSyncEngine();
    expect(w.engine()).toBeNull();
  });

  it("two manual syncs within 2 s start one pass; the cloud copy goes only with sync off", async () => {
    fake.addAccount("13600000003");
    const key = signIn("13600000003");
    const w = wiring();
    w.startSyncWiring();
    await w.restartSyncEngine();
    state = { ...state, events: [{ id: "i1", title: "开会", startAt: "2026-01-02T09:00:00", repeat: "none" }] };
    expect(w.syncNow()).toBe(true);
    clock += 1999;
    expect(w.syncNow()).toBe(false);
    clock += 1;
    await w.engine()!.flush();
    expect(w.syncNow()).toBe(true);
    await w.engine()!.flush();
    await expect(w.deleteCloudCopy()).rejects.toThrow("先关掉同步");
    prefs = { ...prefs, syncEnabled: false };
    listener();
    await w.restartSyncEngine();
    expect(await w.deleteCloudCopy()).toBe(1);
    expect(await repo.get(engineStateKey(key))).toBeNull();
    expect(await w.deleteCloudCopy()).toBe(0);
  });

  it("discards the records the question is about, with an undo that brings them back", async () => {
    fake.addAccount("13600000004");
    signIn("13600000004");
    state = {
      ...state,
      events: [{ id: "i1", title: "旧日程", startAt: "2026-01-02T09:00:00", repeat: "none" }],
      todos: [{ id: "i2", title: "旧待办", done: false, priority: "mid" }],
      slots: [{ id: "i3", todoId: "i2", startAt: "2026-01-02T10:00:00", endAt: "2026-01-02T11:00:00", by: "manual" }],
    };
    const before = state;
    const w = wiring();
    w.startSyncWiring();
    await w.restartSyncEngine();
    expect(statuses.at(-1)).toMatchObject({ phase: "needs-choice", choice: { event: 1, todo: 1, slot: 1 } });
    expect(await w.discardUnowned()).toEqual({ event: 1, todo: 1, slot: 1 });
    expect([state.events, state.todos, state.slots]).toEqual([[], [], []]);
    expect(toasts.at(-1)).toMatchObject({
      text: "已删除 1 条日程 / 1 条待办 / 1 段时间槽",
      icon: "check",
      ttl: 8000,
      undo: true,
    });
    toasts.at(-1)!.onAction!();
    await Promise.resolve();
    expect(state).toEqual(before);
  });

  it("lays the cloud's reminder states over the day's reminders while an engine runs", async () => {
    fake.addAccount("13600000005");
    signIn("13600000005");
    const w = wiring();
    const stop = w.startSyncWiring();
    await w.restartSyncEngine();
    state = {
      ...state,
      todos: [{ id: "i2", title: "交报告", done: false, priority: "mid" }],
      reminders: [
        { id: "td:i2:2026-01-02", kind: "todo", refId: "i2", state: "snoozed", snoozeUntil: 1234, note: "晚点" },
      ],
    };
    await w.engine()!.flush();
    const fired = { id: "td:i2:2026-01-02", state: "fired" };
    expect(overlay!(fired)).toEqual({ id: "td:i2:2026-01-02", state: "snoozed", snoozeUntil: 1234, note: "晚点" });
    expect(overlay!({ id: "td:i9:2026-01-02", state: "fired" })).toEqual({ id: "td:i9:2026-01-02", state: "fired" });
    expect(overlay!({ id: "water", state: "fired" })).toEqual({ id: "water", state: "fired" });
    stop();
    expect(overlay).toBeNull();
  });
});
