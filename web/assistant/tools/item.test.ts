process.env.TZ = "Asia/Shanghai";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { freshPlannerPorts, freshSchedule } from "../../planner/testing";
import type { TurnPorts } from "../ports";
import { buildTools } from "./index";
import { at8, eventOf, textOf, todoOf, toolKit } from "./toolKit";

beforeEach(() => {
  vi.useFakeTimers({ toFake: ["Date"] });
  vi.setSystemTime(new Date("2026-03-04T10:00:00+08:00"));
  freshPlannerPorts();
  freshSchedule();
});
afterEach(() => vi.useRealTimers());

describe("the tool list", () => {
  it("puts item first and calls the argument listener before the executor, surviving its throw", async () => {
    const k = await toolKit();
    const seen: string[] = [];
    const ports = { ...k.factory.portsFor("s1"), turn: { text: () => "记一下买牛奶" } } as TurnPorts;
    const tools = buildTools(ports, (_id, name, params) => {
      seen.push(name + ":" + String(params.action));
      throw new Error("listener");
    });
    expect(tools[0].name).toBe("item");
    expect(tools[0].executionMode).toBe("sequential");
    const r = await tools[0].execute(
      "c1",
      { action: "create", kind: "todo", title: "买牛奶" },
      new AbortController().signal,
    );
    expect(seen).toEqual(["item:create"]);
    expect((r.details as { error?: boolean }).error).toBeUndefined();
    expect(k.state().todos.map((t) => t.title)).toEqual(["买牛奶"]);
  });
});

describe("item tool", () => {
  it("writes nothing for a question or a bare acknowledgement, and creates when asked to", async () => {
    const cases: [string, boolean][] = [
      ["明天的会是什么时候?", false],
      ["今天有哪些安排", false],
      ["好的!", false],
      ["OK", false],
      ["记下明天开会是什么时候?", true],
      ["明天下午三点开会", true],
    ];
    for (const [text, creates] of cases) {
      freshSchedule();
      const k = await toolKit();
      const call = k.inTurn(text);
      const r = await call("item", {
        action: "create",
        kind: "event",
        title: "开会",
        startAt: at8("2026-03-05 15:00"),
      });
      expect([text, k.state().events.length]).toEqual([text, creates ? 1 : 0]);
      if (!creates) expect(textOf(r)).toBe("未创建「开会」:用户这一轮只是在询问或回应,没有请求新建。");
    }
  });

  it("creates one 买牛奶 for two creates in one turn, and a new one in the next turn", async () => {
    const k = await toolKit();
    const call = k.inTurn("记下买牛奶");
    const first = await call("item", { action: "create", kind: "todo", title: "买牛奶" });
    const second = await call("item", { action: "create", kind: "todo", title: " 买牛奶!" });
    expect(k.state().todos.length).toBe(1);
    expect(textOf(second)).toBe("这一轮已经创建过「买牛奶!」(id=" + first.details.id + ");没有再建第二条。");
    expect(second.details.id).toBe(first.details.id);
    await k.inTurn("再记一个买牛奶")("item", { action: "create", kind: "todo", title: "买牛奶" });
    expect(k.state().todos.length).toBe(2);
  });

  it("answers the twin instead of a second record: to-dos within 24 hours, events within an hour", async () => {
    const cases: { name: string; kind: "todo" | "event"; at: string; twin: boolean }[] = [
      { name: "交报告", kind: "todo", at: "2026-03-05 18:00", twin: true },
      { name: "交报告", kind: "todo", at: "2026-03-06 10:00", twin: false },
      { name: "周会", kind: "event", at: "2026-03-05 09:30", twin: true },
      { name: "周会", kind: "event", at: "2026-03-05 10:00", twin: false },
    ];
    for (const c of cases) {
      freshSchedule();
      const k = await toolKit({
        todos: [todoOf("t1", { title: "交报告 ", dueAt: at8("2026-03-05 09:00") })],
        events: [eventOf("e1", { title: "周会", startAt: at8("2026-03-05 09:00") })],
      });
      const field = c.kind === "todo" ? "dueAt" : "startAt";
      const r = await k.inTurn("明天" + c.name)("item", {
        action: "create",
        kind: c.kind,
        title: c.name,
        [field]: at8(c.at),
      });
      const count = c.kind === "todo" ? k.state().todos.length : k.state().events.length;
      expect([c.name, c.at, count]).toEqual([c.name, c.at, c.twin ? 1 : 2]);
      if (c.twin) {
        expect(r.details.id).toBe(c.kind === "todo" ? "t1" : "e1");
        expect(r.details.display).toMatchObject({ unchanged: true, undoable: false, action: "create" });
        expect(textOf(r)).toContain(
          c.kind === "todo"
            ? "已经有一条同题条目:「交报告 」(03-05 09:00)"
            : "已经有一条同题同时段的日程:「周会」(03-05 09:00)",
        );
      }
    }
  });

  it("creates an event with its chat source, receipt and remove undo, and notes what overlaps", async () => {
    const k = await toolKit({
      events: [eventOf("e1", { title: "牙医", startAt: at8("2026-03-05 15:30"), endAt: at8("2026-03-05 16:30") })],
    });
    const r = await k.inTurn("明天下午三点开会一小时")("item", {
      action: "create",
      kind: "event",
      title: "开会",
      startAt: at8("2026-03-05 15:00"),
      endAt: at8("2026-03-05 16:00"),
      remindBeforeMin: 10,
    });
    const made = k.state().events.find((e) => e.title === "开会")!;
    expect(made.source).toMatchObject({ kind: "chat", text: "明天下午三点开会一小时", sessionId: "s1" });
    expect(textOf(r)).toBe("已创建日程「开会」\n[id=" + made.id + "]");
    expect(r.details.display).toMatchObject({
      kind: "event",
      action: "create",
      time: "3月5日 周四 15:00 – 16:00",
      sub: "1 小时 · 明天",
      chips: [
        { icon: "bell", text: "提前 10 分钟" },
        { icon: "repeat", text: "不重复" },
      ],
      notes: [{ tone: "info", text: "那段时间还有「牙医」" }],
      undo: { kind: "event", id: made.id, op: "remove" },
    });
  });

  it("refuses before writing: missing offsets, bad links, reversed times, unknown goals, custom repeat without every", async () => {
    const cases: [Record<string, unknown>, string, boolean][] = [
      [{ kind: "event", title: "会", startAt: "2026-03-05T15:00:00" }, "缺少时区偏移", false],
      [
        { kind: "event", title: "会", startAt: at8("2026-03-05 15:00"), url: "ftp://x.example/a" },
        "url 只收 http/https",
        true,
      ],
      [
        { kind: "event", title: "会", startAt: at8("2026-03-05 15:00"), endAt: at8("2026-03-05 14:00") },
        "(倒挂)",
        false,
      ],
      [{ kind: "todo", title: "写", dueAt: at8("2026-03-05 15:00"), goalId: "g404" }, "goalId 指向的目标不存在", true],
      [
        { kind: "event", title: "会", startAt: at8("2026-03-05 15:00"), repeat: "custom" },
        "repeat=custom 必须配 repeatEvery",
        true,
      ],
      [{ kind: "todo", title: "写", endAt: at8("2026-03-05 15:00") }, "待办的 endAt 必须和 dueAt 一起给", true],
      [
        {
          kind: "event",
          title: "会",
          startAt: at8("2026-03-05 15:00"),
          repeatUntil: "2026-04-01",
          repeatCount: 3,
          repeat: "weekly",
        },
        "只能给一个",
        true,
      ],
      [
        { kind: "event", title: "会", startAt: at8("2026-03-05 15:00"), repeatUntil: "2026-03-01", repeat: "weekly" },
        "早于开始那天(2026-03-05)",
        true,
      ],
      [
        { kind: "event", title: "会", startAt: at8("2026-03-05 15:00"), repeatMonthDay: 3, repeat: "weekly" },
        "repeatMonthDay 只对按月重复有用",
        true,
      ],
      [{ kind: "todo", title: "" }, "缺少标题,无法创建", true],
    ];
    for (const [params, text, protocol] of cases) {
      freshSchedule();
      const k = await toolKit();
      const r = await k.inTurn("明天下午三点记一下,优先级高")("item", { action: "create", ...params });
      expect([text, textOf(r).includes(text), !!r.details.protocol, r.details.error]).toEqual([
        text,
        true,
        protocol,
        true,
      ]);
      expect(k.state().events.length + k.state().todos.length).toBe(0);
    }
  });

  it("keeps a due time and priority only when said for this to-do this turn", async () => {
    const cases: { turn: string; due: boolean; priority: boolean; from?: string }[] = [
      { turn: "记一下买牛奶", due: false, priority: false },
      { turn: "明天下午买牛奶,很急", due: true, priority: true, from: "said" },
      { turn: "明天交报告、买牛奶", due: false, priority: false },
      { turn: "明天;记一下", due: true, priority: false, from: "turn" },
    ];
    for (const c of cases) {
      freshSchedule();
      const k = await toolKit({ todos: [todoOf("t9", { title: "交报告" })] });
      const r = await k.inTurn(c.turn)("item", {
        action: "create",
        kind: "todo",
        title: "买牛奶",
        dueAt: at8("2026-03-05 18:00"),
        priority: "high",
      });
      const t = k.state().todos.find((x) => x.title === "买牛奶")!;
      expect([c.turn, !!t.dueAt, t.priority === "high"]).toEqual([c.turn, c.due, c.priority]);
      expect(r.details.display?.dueFrom).toBe(c.from);
    }
    const k = await toolKit({ todos: [todoOf("t9", { title: "交报告" })] });
    const r = await k.inTurn("明天交报告、买牛奶")("item", {
      action: "create",
      kind: "todo",
      title: "买牛奶",
      dueAt: at8("2026-03-05 18:00"),
    });
    expect(r.details.display?.notes).toContainEqual({
      tone: "info",
      text: "「明天」我按到了「交报告」上;这一条没跟着定 —— 要一样的话说一声。",
    });
    expect(textOf(r)).toContain("那句话对不上这一条,dueAt 没有采用");
    expect(k.failures.map((f) => f.place)).toContain("item:duePartial");
  });

  it("shifts an event by startAt alone keeping its duration, and undo patches the old times back", async () => {
    const k = await toolKit({
      events: [eventOf("e1", { title: "周会", startAt: at8("2026-03-05 09:00"), endAt: at8("2026-03-05 10:00") })],
    });
    const r = await k.inTurn("把周会挪到下午两点")("item", {
      action: "update",
      id: "e1",
      startAt: at8("2026-03-05 14:00"),
    });
    const e = k.state().events[0];
    expect([Date.parse(e.startAt), Date.parse(e.endAt!)]).toEqual([
      Date.parse(at8("2026-03-05 14:00")),
      Date.parse(at8("2026-03-05 15:00")),
    ]);
    expect(r.details.display?.changes).toEqual([
      { field: "时间", from: "3月5日 周四 09:00 – 10:00", to: "3月5日 周四 14:00 – 15:00" },
    ]);
    expect(r.details.display?.undo).toEqual({
      kind: "event",
      id: "e1",
      op: "patch",
      patch: { startAt: at8("2026-03-05 09:00"), endAt: at8("2026-03-05 10:00") },
    });
  });

  it("drops fields the user never mentioned and keeps an unsaid priority", async () => {
    const k = await toolKit({
      events: [eventOf("e1", { title: "开会", remindBeforeMin: 0, startAt: at8("2026-03-05 09:00") })],
      todos: [todoOf("t1", { title: "写周报", priority: "low" })],
    });
    const call = k.inTurn("改一下开会的地点为会议室B");
    const r = await call("item", {
      action: "update",
      id: "e1",
      kind: "event",
      location: "会议室B",
      remindBeforeMin: 30,
    });
    expect([k.state().events[0].location, k.state().events[0].remindBeforeMin]).toEqual(["会议室B", 0]);
    expect(r.details.display?.notes).toContainEqual({
      tone: "info",
      text: "你这次没提提醒,我没动 —— 要改的话说一句就行",
    });
    const p = await k.inTurn("写周报的备注加上附件")("item", {
      action: "update",
      id: "t1",
      kind: "todo",
      priority: "high",
      note: "附件",
    });
    expect([k.state().todos[0].priority, k.state().todos[0].note]).toEqual(["low", "附件"]);
    expect(textOf(p)).toContain("优先级**没有改**");
  });

  it("refuses an id that points at another record than the user named", async () => {
    const k = await toolKit({ todos: [todoOf("t1", { title: "买菜" }), todoOf("t2", { title: "交报告" })] });
    const r = await k.inTurn("把交报告标记完成")("item", { action: "complete", id: "t1" });
    expect(r.details.userMessage).toBe("没勾 —— 这个 id 指的是「买菜」,不是「交报告」");
    expect(k.state().todos.every((t) => !t.done)).toBe(true);
    const ok = await k.inTurn("把交报告标记完成")("item", { action: "complete", id: "t2" });
    expect(ok.details.display).toMatchObject({
      action: "complete",
      title: "交报告",
      undo: { op: "patch", patch: { done: false } },
    });
    expect(k.state().todos.find((t) => t.id === "t2")!.done).toBe(true);
  });

  it("skips one occurrence once; a second skip writes nothing", async () => {
    const k = await toolKit({
      events: [eventOf("w1", { title: "晨跑", repeat: "daily", startAt: at8("2026-03-01 07:00") })],
    });
    const first = await k.inTurn("6号那次晨跑不去了")("item", {
      action: "delete",
      id: "w1",
      occurrenceDay: "2026-03-06",
    });
    expect(textOf(first)).toBe(
      "已跳过 3月6日 的日程「晨跑」—— 只跳过这一次,其它几次不变(occurrenceDay 用上了:跳过的就是那一天,这条重复日程的其它几次一个都没动)",
    );
    expect(first.details.display?.undo).toEqual({ kind: "event", id: "w1", op: "pull", patch: { day: "2026-03-06" } });
    const second = await k.inTurn("6号那次晨跑不去了")("item", {
      action: "delete",
      id: "w1",
      occurrenceDay: "2026-03-06",
    });
    expect(textOf(second)).toMatch(/^3月6日那次本来就跳过了,没有再动/);
    expect(k.state().events[0].skippedOn).toEqual(["2026-03-06"]);
  });

  it("answers queries: id with range refused, past day, rows, unknown kind for an id", async () => {
    const k = await toolKit({
      events: [eventOf("e1", { title: "周会", startAt: at8("2026-03-04 15:00") })],
      todos: [todoOf("t1", { title: "写", dueAt: at8("2026-03-04 20:00"), pomoEstimate: 3 })],
      manage: async () => ({ ok: true, data: { title: "周会" } }),
    });
    const call = k.inTurn("今天有什么");
    const withRange = await call("item", { action: "query", id: "e1", range: "today" });
    expect([textOf(withRange), withRange.details.protocol]).toEqual([
      "指定 id 时只查这一条，请去掉 range 和 day",
      true,
    ]);
    const today = await call("item", { action: "query", asked: true });
    expect(textOf(today)).toBe("[id=e1] 03-04 15:00 周会\n[id=t1] 03-04 20:00 写 · 番茄已做 0 / 预估 3");
    expect(today.details.display).toMatchObject({ title: "今天的日程与待办", note: "共 2 条", asked: true });
    const day = await call("item", { action: "query", day: "2026-03-09", kind: "todo" });
    expect(textOf(day)).toBe("3月9日没有待办。");
    const mixed = await call("item", { action: "query", day: "2026-03-09", range: "week" });
    expect(mixed.details.protocol).toBe(true);
    const missing = await call("item", { action: "delete", id: "nope" });
    expect(textOf(missing)).toBe("没找到这条条目(id 不对,或它已经被删掉了)—— 什么都没有改动");
  });

  it("deletes an event with a recreate undo and a to-do with a restore undo", async () => {
    const k = await toolKit({ events: [eventOf("e1", { title: "周会" })], todos: [todoOf("t1", { title: "写" })] });
    const call = k.inTurn("删掉周会和写");
    const ev = await call("item", { action: "delete", id: "e1" });
    expect(ev.details.display?.undo).toMatchObject({
      kind: "event",
      id: "e1",
      op: "recreate",
      patch: { title: "周会" },
    });
    const td = await call("item", { action: "delete", id: "t1", kind: "todo" });
    expect(td.details.display?.undo).toEqual({ kind: "todo", id: "t1", op: "restore" });
    expect([k.state().events.length, k.state().todos.length]).toEqual([0, 0]);
  });

  it("drops fields of another action and keys it does not know, saying so", async () => {
    const k = await toolKit();
    const r = await k.inTurn("记一下买牛奶")("item", {
      action: "create",
      kind: "todo",
      title: "买牛奶",
      location: "超市",
      tags: ["家"],
    });
    expect(textOf(r)).toContain("(这几个字段 action=create 用不上,已丢掉:location");
    expect(textOf(r)).toContain("(这些字段 item 没有,已丢掉:tags —— 标签只能让用户在界面上加");
    expect(k.state().todos[0].title).toBe("买牛奶");
  });
});
