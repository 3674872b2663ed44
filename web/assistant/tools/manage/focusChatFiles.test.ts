// @vitest-environment node
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { useAttachments } from "../../../attachments/store";
import { useFocus } from "../../../focus/focusStore";
import { eventOf, todoOf } from "../toolKit";
import { manageKit } from "./testKit";

beforeEach(() => {
  vi.spyOn(console, "warn").mockImplementation(() => {});
});
afterEach(() => {
  vi.useRealTimers();
});

const privateSource = { kind: "chat" as const, at: "2026-03-01T00:00:00Z", private: true as const };

describe("focus", () => {
  it("refuses a stopwatch with a length, starts a pomodoro for a to-do, and stops a short one without a record", async () => {
    const kit = await manageKit({ todos: [todoOf("t1", { title: "写周报" })] });
    const cases: [Record<string, unknown>, string][] = [
      [{ mode: "stopwatch", plannedMin: 30 }, "正计时不设时长"],
      [{ plannedMin: 3 }, "番茄钟时长须在 5–180 分钟之间"],
      [{ todoId: "t404" }, "没找到要关联的待办"],
    ];
    for (const [extra, message] of cases)
      expect(await kit.run({ target: "focus", action: "start", ...extra })).toEqual({ ok: false, message });
    expect(useFocus.getState().active).toBeNull();
    const started = await kit.run({ target: "focus", action: "start", todoId: "t1" });
    expect(started).toMatchObject({ kind: "focus", action: "create", title: "专注开始了", sub: "番茄 25 分钟 · 为「写周报」" });
    expect(await kit.run({ target: "focus", action: "start" })).toEqual({ ok: false, message: "已经有一段专注在运行，请先结束它" });
    expect(await kit.run({ target: "focus", action: "pause" })).toMatchObject({ sub: "番茄 25 分钟 · 暂停中 · 为「写周报」" });
    const stopped = await kit.run({ target: "focus", action: "stop" });
    expect(stopped).toMatchObject({
      action: "complete",
      title: "专注结束了",
      notes: [{ tone: "info", text: "不足一分钟,没有计入记录" }],
      data: { active: null },
    });
    expect(useFocus.getState().records).toHaveLength(0);
    expect(await kit.run({ target: "focus", action: "stop" })).toEqual({ ok: false, message: "当前没有可结束的专注" });
    expect(kit.saved).toContain("focus");
  });

  it("hides a private to-do's link from an ordinary session and names it for a private one", async () => {
    const kit = await manageKit({ todos: [todoOf("tp", { title: "看心理医生", source: privateSource })] });
    expect(await kit.run({ target: "focus", action: "start", todoId: "tp" })).toEqual({ ok: false, message: "没找到要关联的待办" });
    await kit.run({ target: "focus", action: "start", todoId: "tp" }, true);
    const seen = await kit.run({ target: "focus", action: "query" });
    expect(JSON.stringify(seen)).not.toContain("看心理医生");
    expect(seen).toMatchObject({ title: "当前专注", sub: "番茄 25 分钟 · 为一条隐私模式里建的待办" });
    expect((seen as { data: { snapshot: { active: object } } }).data.snapshot.active).not.toHaveProperty("todoId");
    const unlinked = await kit.run({ target: "focus", action: "update", todoId: "" }, false);
    expect(unlinked).toMatchObject({ title: "专注不再关联待办", changes: [{ from: "(一条隐私模式里建的待办)", to: "(没关联)" }] });
  });

  it("deletes a record with an undo that carries it, and abandons with a recreate undo", async () => {
    // Midday in the user's zone, so that the record of an hour ago is today's.
    vi.useFakeTimers({ toFake: ["Date"] });
    vi.setSystemTime(new Date("2026-03-04T04:00:00Z"));
    const record = {
      id: "f1",
      startAt: new Date(Date.now() - 3_600_000).toISOString(),
      endAt: new Date(Date.now() - 3_600_000 + 25 * 60_000).toISOString(),
      endedBy: "done",
      mode: "pomodoro" as const,
      pausedMs: 0,
    };
    const kit = await manageKit({ focusRecords: [record] });
    const query = await kit.run({ target: "focus", action: "query" });
    expect(query).toMatchObject({ title: "当前没有专注计时", items: [{ id: "f1", kind: "focus" }] });
    expect((query as { items: { title: string }[] }).items[0].title).toMatch(/^\d\d:\d\d–\d\d:\d\d · 25 分$/);
    expect(await kit.run({ target: "focus", action: "delete", id: "f9" })).toEqual({
      ok: false,
      message: "没找到那段专注记录 —— 什么都没删",
    });
    const removed = await kit.run({ target: "focus", action: "delete", id: "f1" });
    expect(removed).toMatchObject({ action: "delete", undo: { kind: "focus", id: "f1", op: "recreate", patch: { record } } });
    expect(useFocus.getState().records).toHaveLength(0);
    await kit.run({ target: "focus", action: "start", mode: "stopwatch" });
    const start = useFocus.getState().active!.startAt;
    const abandoned = await kit.run({ target: "focus", action: "abandon" });
    expect(abandoned).toMatchObject({
      action: "delete",
      notes: [{ text: "这一段没记进专注账 —— 反悔了点这张卡上的撤销,记回去" }],
      undo: { kind: "focus", id: "abandon:" + start, op: "recreate", patch: { active: { startAt: start, mode: "stopwatch" } } },
    });
    expect(await kit.run({ target: "focus", action: "skipBreak" })).toEqual({ ok: false, message: "当前不在休息中" });
  });

  it("opens the mini window only where there is one, and never together with a to-do change", async () => {
    const kit = await manageKit();
    expect(await kit.run({ target: "focus", action: "start", view: "mini" })).toEqual({
      ok: false,
      message: "小窗只能这样开:action=update、view=mini",
    });
    expect(await kit.run({ target: "focus", action: "update", view: "mini", todoId: "" })).toEqual({
      ok: false,
      message: "一次只做一件:换关联的待办和收成小窗分两步",
    });
    expect(await kit.run({ target: "focus", action: "update", view: "mini" })).toMatchObject({ title: "专注小窗开了" });
    expect(kit.miniOpened).toHaveLength(1);
    const bare = await manageKit({ caps: { mini: false } });
    expect(await bare.run({ target: "focus", action: "update", view: "mini" })).toEqual({
      ok: false,
      message: "这台设备上没有专注小窗(只有电脑版有)",
    });
  });
});

describe("conversation", () => {
  async function withSessions() {
    const kit = await manageKit();
    const chat = kit.chat;
    const other = chat.getState().newSession({ title: "周末计划", activate: false });
    const secret = chat.getState().newSession({ activate: false });
    chat.setState({
      sessions: chat.getState().sessions.map((s) =>
        s.id === secret
          ? {
              ...s,
              title: "我最近总是睡不着觉,怎么",
              titlePrivate: undefined,
              messages: [
                { id: "u1", role: "user", text: "我最近总是睡不着觉,怎么办", private: true },
                { id: "a1", role: "assistant", text: "先别急,说说看" },
              ],
            }
          : s.id === other
            ? {
                ...s,
                messages: [
                  { id: "u2", role: "user", text: "周六去爬山" },
                  { id: "a2", role: "assistant", text: "好的。" + "长".repeat(1500) },
                  { id: "a3", role: "assistant", text: "还在写", streaming: true },
                ],
              }
            : s,
      ),
    });
    return { kit, other, secret };
  }

  it("lists sessions with a private title hidden from an ordinary caller", async () => {
    const { kit, secret } = await withSessions();
    const plain = await kit.run({ target: "conversation", action: "query" });
    const seen = await kit.run({ target: "conversation", action: "query" }, true);
    const titleIn = (a: typeof plain) => (a as { items: { id: string; title: string }[] }).items.find((i) => i.id === secret)!.title;
    expect(titleIn(plain)).toBe("(隐私对话)");
    expect(titleIn(seen)).toBe("我最近总是睡不着觉,怎么");
  });

  it("reads a page of visible messages and one whole message in windows", async () => {
    const { kit, other, secret } = await withSessions();
    const page = await kit.run({ target: "conversation", action: "query", id: other });
    const messages = (page as { data: { messages: { id: string; content: string }[]; total: number } }).data;
    expect(messages.messages.map((m) => m.id)).toEqual(["u2", "a2"]);
    expect(messages.messages[1].content).toHaveLength(96);
    const first = await kit.run({ target: "conversation", action: "query", id: other, childId: "a2" });
    expect(first).toMatchObject({ data: { id: "a2", role: "assistant", nextContentOffset: 1000 } });
    const rest = await kit.run({ target: "conversation", action: "query", id: other, childId: "a2", contentOffset: 1000 });
    expect(rest).toMatchObject({ data: { nextContentOffset: null } });
    expect(await kit.run({ target: "conversation", action: "query", id: secret, childId: "u1" })).toEqual({
      ok: false,
      message: "没找到该会话中的这条消息",
    });
  });

  it("refuses to delete the answering session, deletes another with a restore undo, and restores it", async () => {
    const { kit, other } = await withSessions();
    const running = kit.chat.getState().activeId;
    kit.chat.setState({ busyIds: [running] });
    expect(await kit.run({ target: "conversation", action: "delete", id: running })).toEqual({
      ok: false,
      message: "当前会话正在执行操作，请在会话列表里归档或删除它；其它会话可以继续管理",
    });
    const deleted = await kit.run({ target: "conversation", action: "delete", id: other });
    expect(deleted).toMatchObject({
      action: "delete",
      notes: [{ text: "30 天内能在 设置 · 最近删除 里找回" }],
      undo: { kind: "conversation", id: other, op: "restore" },
    });
    expect(kit.chat.getState().sessions.find((s) => s.id === other)!.deletedAt).toBeTruthy();
    expect(await kit.run({ target: "conversation", action: "delete", id: other })).toEqual({
      ok: false,
      message: "那段会话已经在「最近删除」里了",
    });
    expect(await kit.run({ target: "conversation", action: "query", id: other })).toEqual({ ok: false, message: "没找到那段会话" });
    const restored = await kit.run({ target: "conversation", action: "restore", id: other });
    expect(restored).toMatchObject({ undo: { op: "trash" } });
    expect(kit.chat.getState().activeId).toBe(running);
    expect(kit.saved).toContain("chat");
  });

  it("renames and archives with the old values in the undo, and says when nothing changed", async () => {
    const { kit, other } = await withSessions();
    const updated = await kit.run({ target: "conversation", action: "update", id: other, title: "爬山", archived: true });
    expect(updated).toMatchObject({
      changes: [
        { field: "名字", from: "周末计划", to: "爬山" },
        { field: "状态", from: "在列表里", to: "已归档" },
      ],
      undo: { op: "patch", patch: { title: "周末计划", archived: false } },
    });
    expect(await kit.run({ target: "conversation", action: "update", id: other, archived: true })).toEqual({
      ok: false,
      message: "那段会话本来就是这样,这次没有改动",
    });
    const created = await kit.run({ target: "conversation", action: "create", title: "读书会" }, true);
    const id = (created as { undo: { id: string } }).undo.id;
    expect(kit.chat.getState().sessions.find((s) => s.id === id)).toMatchObject({ title: "读书会", titlePrivate: true });
    expect(kit.chat.getState().activeId).not.toBe(id);
  });
});

describe("attachment", () => {
  it("refuses paths and missing owners, stores a utf8 text as text/plain, and never opens what it wrote", async () => {
    const kit = await manageKit({
      events: [eventOf("e1"), eventOf("ep", { source: privateSource })],
    });
    const opened: string[] = [];
    Object.assign(kit.attachments.blobs, { open: async (key: string) => void opened.push(key) });
    const cases: [Record<string, unknown>, string][] = [
      [{ id: "e1" }, "请指定附件所属的日程或待办"],
      [{ kind: "event", id: "e404", name: "a.txt", content: "x" }, "没找到那一条,这次没有动附件"],
      [{ kind: "event", id: "ep", name: "a.txt", content: "x" }, "没找到那一条,这次没有动附件"],
      [{ kind: "event", id: "e1", name: "notes/a.txt", content: "x" }, "请使用文件名，不能包含路径"],
      [{ kind: "event", id: "e1", name: "..", content: "x" }, "请使用文件名，不能包含路径"],
      [{ kind: "event", id: "e1", name: "a.txt" }, "新增附件需要文件名 name 和文件内容 content"],
      [{ kind: "event", id: "e1", name: "a.bin", content: "%%%", encoding: "base64" }, "文件内容不是有效的 Base64"],
    ];
    for (const [params, message] of cases)
      expect(await kit.run({ target: "attachment", action: "create", ...params })).toEqual({ ok: false, message });
    expect(useAttachments.getState().items).toHaveLength(0);
    const text = await kit.run({ target: "attachment", action: "create", kind: "event", id: "e1", name: "a.txt", content: "你好" });
    expect(text).toMatchObject({
      kind: "attachment",
      action: "create",
      title: "a.txt",
      data: { name: "a.txt", mime: "text/plain", bytes: 6 },
      changes: [{ field: "附件", from: "(没有)", to: "a.txt（6 字节）" }],
    });
    const script = await kit.run({
      target: "attachment",
      action: "create",
      kind: "event",
      id: "e1",
      name: "setup.exe",
      content: "TVqQAAMAAAAEAAAA",
      encoding: "base64",
    });
    expect(script).toMatchObject({ data: { mime: "application/octet-stream", bytes: 12 } });
    expect(opened).toEqual([]);
    expect(kit.saved).toEqual(expect.arrayContaining(["attachments", "schedule"]));
  });

  it("lists, reads in the asked encoding, updates and deletes one file", async () => {
    const kit = await manageKit({ todos: [todoOf("t1")] });
    const owner = { target: "attachment", kind: "todo", id: "t1" };
    const made = await kit.run({ ...owner, action: "create", name: "b.bin", content: "/wA=", encoding: "base64" });
    const childId = (made as { data: { id: string } }).data.id;
    const list = await kit.run({ ...owner, action: "query" });
    expect(list).toMatchObject({ title: "已有附件", items: [{ id: childId, title: "b.bin" }] });
    expect(await kit.run({ ...owner, action: "query", childId, encoding: "utf8" })).toEqual({
      ok: false,
      message: "这个文件不能按 UTF-8 读取，可使用 base64",
    });
    expect(await kit.run({ ...owner, action: "query", childId })).toMatchObject({
      data: { content: "/wA=", encoding: "base64", nextContentOffset: null },
    });
    const renamed = await kit.run({ ...owner, action: "update", childId, name: "c.bin" });
    expect(renamed).toMatchObject({ changes: [{ from: "b.bin", to: "c.bin（2 字节）" }], notes: [{ text: "可在底部提示里撤销" }] });
    expect(await kit.run({ ...owner, action: "update", childId: "att-none", name: "d" })).toEqual({
      ok: false,
      message: "没找到该条目上的附件",
    });
    expect(await kit.run({ ...owner, action: "delete", childId })).toMatchObject({ action: "delete", title: "c.bin" });
    expect(useAttachments.getState().items).toHaveLength(0);
  });
});
