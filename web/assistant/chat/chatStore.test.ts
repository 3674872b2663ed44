import { afterEach, describe, expect, it, vi } from "vitest";
import { MemoryRepo } from "../../data/memoryRepo";
import { DRAFT_KEY, SESSIONS_KEY, TRIM_AUDIT_KEY, storedCopy } from "./chatStore";
import { chatKit } from "./testKit";
import { displayTitle, QUEUED_AT_CLOSE_TEXT, TOO_LONG_TOAST, type ChatSession } from "./types";

const DAY = 86_400_000;
const NOW = Date.parse("2026-06-30T12:00:00Z");
const ago = (days: number) => new Date(NOW - days * DAY).toISOString();

async function hydrated(stored: unknown, over = {}) {
  const repo = new MemoryRepo();
  if (stored !== undefined) await repo.set(SESSIONS_KEY, stored);
  const kit = chatKit({ now: () => NOW, ...over }, repo);
  await kit.store.getState().hydrate();
  await kit.store.getState().flushChat();
  return kit;
}

afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe("chat hydration", () => {
  it("starts with the default session 今天 and saves it, with the trim audit", async () => {
    const { store, repo } = await hydrated(undefined);
    expect(store.getState().sessions).toEqual([{ id: "s1", title: "今天", messages: [] }]);
    expect(store.getState().activeId).toBe("s1");
    expect(JSON.parse(repo.raw(SESSIONS_KEY)!)).toEqual([{ id: "s1", title: "今天", messages: [] }]);
    expect(await repo.get(TRIM_AUDIT_KEY)).toEqual({ since: new Date(NOW).toISOString(), trusted: true });
  });

  it("drops sessions deleted over 30 days ago, keeps newer ones, and settles stale messages", async () => {
    const stored: ChatSession[] = [
      { id: "150", title: "老的", deletedAt: ago(31), messages: [] },
      { id: "151", title: "最近删的", deletedAt: ago(29), messages: [] },
      {
        id: "152",
        title: "留着",
        messages: [
          { id: "160", role: "user", text: "在吗" },
          { id: "161", role: "assistant", text: "半句", streaming: true },
          {
            id: "162",
            role: "assistant",
            text: "",
            draft: { kind: "todo", title: "买菜" },
            draftState: "pending",
            confirmId: "cf1",
          },
          { id: "163", role: "assistant", text: "", draft: { kind: "todo", title: "规则" }, draftState: "pending" },
          { id: "164", role: "assistant", text: "", tool: { status: "running", name: "item", turnId: "161" } },
          {
            id: "165",
            role: "assistant",
            text: "",
            ask: { id: "ask2", question: "?", options: [], multi: false, state: "pending" },
          },
          { id: "166", role: "user", text: "排着" },
          { id: "170", role: "assistant", text: "已排队，前一条结束后回复…", queued: true },
        ],
      },
    ];
    const { store } = await hydrated(stored);
    const s = store.getState();
    expect(s.sessions.map((x) => x.id)).toEqual(["151", "152"]);
    expect(s.activeId).toBe("152");
    const m = s.sessions[1].messages;
    expect(m[1]).toEqual({ id: "161", role: "assistant", text: "半句", streaming: false });
    expect(m[2].draftState).toBe("interrupted");
    expect(m[3].draftState).toBe("pending");
    expect(m[4].tool?.status).toBe("interrupted");
    expect(m[5].ask?.state).toBe("interrupted");
    expect(m[7]).toMatchObject({ queued: false, streaming: false, text: QUEUED_AT_CLOSE_TEXT });
    expect(s.newSession()).toBe("171");
  });

  it.each([
    ["every session deleted", [{ id: "120", title: "删了", deletedAt: ago(2), messages: [] }]],
    ["every session deleted long ago", [{ id: "120", title: "删了", deletedAt: ago(40), messages: [] }]],
    ["only archived sessions", [{ id: "120", title: "归档", archived: true, messages: [] }]],
  ])("never makes a session that is not live the active one (%s)", async (_name, stored) => {
    const { store } = await hydrated(stored);
    const s = store.getState();
    expect(s.sessions[0]).toMatchObject({ title: "新的对话", messages: [] });
    expect(s.activeId).toBe(s.sessions[0].id);
    expect(s.sessions[0].id).toBe("121");
  });

  it("stays read-only after a failed read and never overwrites the stored sessions", async () => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    const repo = new MemoryRepo();
    await repo.set(SESSIONS_KEY, [{ id: "s1", title: "要保住", messages: [] }]);
    const get = repo.get.bind(repo);
    repo.get = async (key) => {
      if (key === SESSIONS_KEY) throw new Error("disk");
      return get(key);
    };
    const { store } = chatKit({}, repo);
    await store.getState().hydrate();
    expect(console.error).toHaveBeenCalledWith("[chat] 读取失败,本次进入只读", expect.any(Error));
    store.getState().newSession();
    await store.getState().flushChat();
    expect(warn).toHaveBeenCalledWith("[chat] 还没读完就想写,已拦下");
    expect(repo.raw(SESSIONS_KEY)).toContain("要保住");
  });

  it("takes the stored draft only when nothing was typed since the start", async () => {
    const repo = new MemoryRepo();
    await repo.set(DRAFT_KEY, "没写完的话");
    const a = chatKit({}, repo);
    await a.store.getState().hydrate();
    expect(a.store.getState().draft).toBe("没写完的话");
    const b = chatKit({}, repo);
    b.store.setState({ draftRevision: 1 });
    await b.store.getState().hydrate();
    expect(b.store.getState().draft).toBe("");
  });
});

describe("chat limits", () => {
  it("refuses a send over 4,000 characters with the toast", async () => {
    const runTurn = vi.fn(async () => true as const);
    const { store, toasts } = await hydrated(undefined, { runTurn });
    expect(await store.getState().send("字".repeat(4001))).toBe(false);
    expect(toasts).toEqual([{ text: TOO_LONG_TOAST, icon: "bell" }]);
    expect(await store.getState().send("字".repeat(4000))).toBe(true);
    expect(runTurn).toHaveBeenCalledTimes(1);
  });

  it("clips texts over 32,000 characters in memory and in storage, with the notice", async () => {
    vi.spyOn(console, "warn").mockImplementation(() => {});
    const long = "长".repeat(32_010);
    const { store, repo } = await hydrated([
      { id: "s1", title: "t", messages: [{ id: "101", role: "assistant", text: long }] },
    ]);
    store.getState().setToolOpen("none", true);
    store.getState().renameSession("s1", "改名");
    await store.getState().flushChat();
    const expected = "长".repeat(32_000) + "\n\n—— 这条回话太长,后面的没有留下来。";
    expect(store.getState().sessions[0].messages[0].text).toBe(expected);
    expect(((await repo.get(SESSIONS_KEY)) as ChatSession[])[0].messages[0].text).toBe(expected);
    expect(console.warn).toHaveBeenCalledWith(
      "[chat] 有回话超过本地存储上限,已截断并在正文里标注(上限 32000 字,见 REPLY_MAX_CHARS)",
    );
  });

  it("stores a 3 MiB session as its newest 2 MiB with trimmed set, keeping memory whole", async () => {
    const messages = Array.from({ length: 300 }, (_, i) => ({
      id: String(1000 + i),
      role: "user" as const,
      text: "x".repeat(10_480),
    }));
    const { store, repo } = await hydrated([{ id: "s1", title: "大", trimmed: 4, messages }]);
    store.getState().renameSession("s1", "大的");
    await store.getState().flushChat();
    const saved = ((await repo.get(SESSIONS_KEY)) as ChatSession[])[0];
    const bytes = new TextEncoder().encode(JSON.stringify(saved.messages)).length;
    expect(bytes).toBeLessThanOrEqual(2 * 1024 * 1024);
    const oneMore = new TextEncoder().encode(
      JSON.stringify([messages[300 - saved.messages.length - 1], ...saved.messages]),
    ).length;
    expect(oneMore).toBeGreaterThan(2 * 1024 * 1024);
    expect(saved.trimmed).toBe(4 + 300 - saved.messages.length);
    expect(saved.messages.at(-1)!.id).toBe("1299");
    expect(store.getState().sessions[0].messages).toHaveLength(300);
  });

  it("keeps the newest message even when it alone is over the limit", () => {
    const s: ChatSession = {
      id: "a",
      title: "",
      messages: [
        { id: "1", role: "user", text: "y".repeat(100) },
        { id: "2", role: "user", text: "x".repeat(3000) },
      ],
    };
    expect(storedCopy(s, 1000).messages.map((m) => m.id)).toEqual(["2"]);
  });

  it("saves the draft 300 ms after the last edit", async () => {
    vi.useFakeTimers();
    const { store, repo } = await hydrated(undefined);
    store.getState().setDraft("一");
    await vi.advanceTimersByTimeAsync(200);
    store.getState().setDraft("一二");
    await vi.advanceTimersByTimeAsync(299);
    expect(await repo.get(DRAFT_KEY)).toBe("");
    await vi.advanceTimersByTimeAsync(1);
    expect(await repo.get(DRAFT_KEY)).toBe("一二");
    expect(store.getState().draftRevision).toBe(2);
  });
});

describe("chat sessions", () => {
  it("deletes with an undo toast that restores and reactivates, moving to a live session meanwhile", async () => {
    const { store, toasts } = await hydrated([
      { id: "s1", title: "第一个", messages: [] },
      { id: "110", title: "第二个", archived: true, messages: [] },
    ]);
    store.getState().deleteSession("s1");
    const s = store.getState();
    expect(s.sessions[0]).toMatchObject({ title: "新的对话" });
    expect(s.activeId).toBe(s.sessions[0].id);
    expect(toasts[0]).toMatchObject({ text: "已删除对话「第一个」,30 天内可在设置里找回", actionLabel: "撤销" });
    await toasts[0].onAction!();
    expect(store.getState().activeId).toBe("s1");
    expect(store.getState().sessions.find((x) => x.id === "s1")!.deletedAt).toBeUndefined();
  });

  it("purges for good with an undo that puts the exact session back", async () => {
    const session = {
      id: "s1",
      title: "唯一",
      deletedAt: ago(1),
      messages: [{ id: "101", role: "user" as const, text: "hi" }],
    };
    const { store, toasts } = await hydrated([session]);
    store.getState().purgeSession("s1");
    expect(store.getState().sessions.map((s) => s.title)).toEqual(["新的对话"]);
    expect(toasts[0].text).toBe("已删除「唯一」—— 现在还能撤回,之后就找不回来了");
    await toasts[0].onAction!();
    expect(store.getState().sessions[0]).toEqual(session);
  });

  it("applies a generated title only while the title is automatic", async () => {
    const { store } = await hydrated([
      { id: "a", title: "帮我看看明天的安", titleAuto: true, messages: [] },
      { id: "b", title: "我起的", titleAuto: false, messages: [] },
    ]);
    store.getState().applyTitle("a", "明天的安排");
    store.getState().applyTitle("b", "不要");
    store.getState().applyTitle("a", "再来");
    expect(store.getState().sessions.map((s) => [s.title, s.titleAuto])).toEqual([
      ["明天的安排", false],
      ["我起的", false],
    ]);
  });

  it.each([
    [{ titlePrivate: true, title: "体检" }, "(隐私对话)"],
    [{ titlePrivate: false, title: "体检" }, "体检"],
    [{ title: "我下周二去医院做体检,帮" }, "(隐私对话)"],
    [{ title: "别的" }, "别的"],
  ])("shows %j as %s", (over, shown) => {
    const session: ChatSession = {
      id: "a",
      messages: [{ id: "1", role: "user", text: "我下周二去医院做体检,帮我记一下", private: true }],
      ...over,
    };
    expect(displayTitle(session)).toBe(shown);
  });

  it("adds a brief card once per kind and day, and batches of cards to the given session", async () => {
    const { store } = await hydrated([
      { id: "s1", title: "a", messages: [] },
      { id: "120", title: "b", messages: [] },
    ]);
    store.getState().pushBrief("morning", "08:00");
    store.getState().pushBrief("morning", "08:00");
    store.getState().pushBrief("evening", "21:00");
    store.getState().pushUiBatch(
      "记下了两条",
      [
        { kind: "todo", action: "create", title: "一" },
        { kind: "todo", action: "create", title: "二" },
      ],
      "120",
    );
    const [a, b] = store.getState().sessions;
    expect(a.messages.map((m) => m.brief?.kind)).toEqual(["morning", "evening"]);
    expect(b.messages.map((m) => m.tool?.batchTotal ?? m.text)).toEqual(["记下了两条", 2, 2]);
  });
});
