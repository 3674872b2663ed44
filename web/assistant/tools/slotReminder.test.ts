process.env.TZ = "Asia/Shanghai";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { Slot } from "../../planner/records";
import { freshPlannerPorts, freshSchedule } from "../../planner/testing";
import { at8, textOf, todoOf, toolKit } from "./toolKit";

const slot = (id: string, todoId: string, from: string, to: string, by: Slot["by"]): Slot => ({
  id,
  todoId,
  startAt: at8(from),
  endAt: at8(to),
  by,
});

beforeEach(() => {
  vi.useFakeTimers({ toFake: ["Date"] });
  vi.setSystemTime(new Date("2026-03-04T10:00:00+08:00"));
  freshPlannerPorts();
  freshSchedule();
});
afterEach(() => vi.useRealTimers());

describe("slot tool", () => {
  it("clears the assistant's slots of a day, keeps the manual one, and its undo puts exactly those two back", async () => {
    const slots = [
      slot("s1", "t1", "2026-03-04 09:00", "2026-03-04 10:00", "manual"),
      slot("s2", "t1", "2026-03-04 14:00", "2026-03-04 15:00", "agent"),
      slot("s3", "t2", "2026-03-04 16:00", "2026-03-04 17:00", "agent"),
      slot("s4", "t2", "2026-03-05 16:00", "2026-03-05 17:00", "agent"),
    ];
    const k = await toolKit({ todos: [todoOf("t1"), todoOf("t2")], slots });
    const r = await k.inTurn("重排今天")("slot", { action: "clearDay", day: "2026-03-04" });
    expect(textOf(r)).toBe("清掉了 2026-03-04 的 2 段安排(你自己拖出来的那些留着)。");
    expect(k.state().slots.map((s) => s.id)).toEqual(["s1", "s4"]);
    const undo = r.details.display!.undo!;
    expect(undo).toMatchObject({ kind: "slot", id: "2026-03-04", op: "restore" });
    await k.factory.portsFor("s1").repo.restoreSlots((undo.patch as { slots: Slot[] }).slots);
    expect(
      k
        .state()
        .slots.map((s) => s.id)
        .sort(),
    ).toEqual(["s1", "s2", "s3", "s4"]);
    expect(k.state().slots.find((s) => s.id === "s2")).toEqual(slots[1]);
  });

  it("takes the user's local day as the default, not the UTC date", async () => {
    vi.setSystemTime(new Date("2026-03-04T02:00:00+08:00"));
    const slots = [
      slot("y", "t1", "2026-03-03 14:00", "2026-03-03 15:00", "agent"),
      slot("d", "t1", "2026-03-04 14:00", "2026-03-04 15:00", "agent"),
    ];
    const k = await toolKit({ todos: [todoOf("t1")], slots });
    const call = k.inTurn("把今天的安排清掉");
    const q = await call("slot", { action: "query" });
    expect(textOf(q).split("\n")[0]).toMatch(/^\[id=d\] 03-04 14:00 – 15:00 t1/);
    const r = await call("slot", { action: "clearDay" });
    expect(textOf(r)).toBe("清掉了 2026-03-04 的 1 段安排(你自己拖出来的那些留着)。");
    expect(k.state().slots.map((s) => s.id)).toEqual(["y"]);
  });

  it("creates slots only for open to-dos, refusing empty spans and noting clashes", async () => {
    const k = await toolKit({
      todos: [todoOf("t1", { title: "写报告" }), todoOf("t2", { title: "买菜" }), todoOf("done", { done: true })],
      slots: [slot("s1", "t1", "2026-03-04 14:00", "2026-03-04 15:00", "agent")],
    });
    const call = k.inTurn("下午安排写报告");
    const cases: [Record<string, unknown>, string, boolean][] = [
      [
        { todoId: "nope", startAt: at8("2026-03-04 16:00"), endAt: at8("2026-03-04 17:00") },
        "没找到这条待办,这段时间没有排",
        false,
      ],
      [
        { todoId: "done", startAt: at8("2026-03-04 16:00"), endAt: at8("2026-03-04 17:00") },
        "没找到这条待办,这段时间没有排",
        false,
      ],
      [
        { todoId: "t1", startAt: at8("2026-03-04 16:00"), endAt: at8("2026-03-04 16:00") },
        "结束时刻必须晚于开始时刻",
        true,
      ],
      [
        { startAt: at8("2026-03-04 16:00"), endAt: at8("2026-03-04 17:00") },
        "缺少 todoId:要先知道这段时间是用来做哪条待办的",
        true,
      ],
    ];
    for (const [params, text, protocol] of cases) {
      const r = await call("slot", { action: "create", ...params });
      expect([text, textOf(r), !!r.details.protocol, r.details.userMessage ?? null]).toEqual([
        text,
        text,
        protocol,
        protocol ? null : text,
      ]);
    }
    expect(k.state().slots.length).toBe(1);
    const r = await call("slot", {
      action: "create",
      todoId: "t1",
      startAt: at8("2026-03-04 14:30"),
      endAt: at8("2026-03-04 16:00"),
    });
    expect(textOf(r)).toBe(
      "已排:03-04 14:30 – 16:00(和「写报告」撞了)。注意:这条待办今天已经有一段 03-04 14:00 – 15:00 了——如果你是在重排,应该先 clearDay 再排\n[id=" +
        r.details.id +
        "]",
    );
    expect(r.details.display).toMatchObject({
      title: "写报告",
      sub: "1 小时 30 分",
      undo: { kind: "slot", op: "remove", id: r.details.id },
    });
    expect(k.state().slots.find((s) => s.id === r.details.id)?.by).toBe("agent");
  });

  it("changes and removes a slot by id with undo, and refuses an unknown id", async () => {
    const k = await toolKit({
      todos: [todoOf("t1", { title: "写" })],
      slots: [slot("s1", "t1", "2026-03-04 14:00", "2026-03-04 15:00", "agent")],
    });
    const call = k.inTurn("改一下");
    const up = await call("slot", { action: "update", id: "s1", done: true });
    expect(up.details.display?.undo).toEqual({ kind: "slot", id: "s1", op: "patch", patch: { done: false } });
    expect(k.state().slots[0].done).toBe(true);
    const miss = await call("slot", { action: "delete", id: "zz" });
    expect(textOf(miss)).toMatch(/^没找到 id 是「zz」的那段安排,什么都没有动/);
    const del = await call("slot", { action: "delete", id: "s1" });
    expect([textOf(del), k.state().slots.length, del.details.display?.undo?.op]).toEqual([
      "已去掉这段安排",
      0,
      "restore",
    ]);
  });

  it("says an empty filtered query found other slots", async () => {
    const k = await toolKit({
      todos: [todoOf("t1"), todoOf("t2")],
      slots: [slot("s1", "t1", "2026-03-04 14:00", "2026-03-04 15:00", "agent")],
    });
    const r = await k.inTurn("t2 排了吗")("slot", { action: "query", todoId: "t2", days: 3 });
    expect(textOf(r).split("\n")[0]).toBe(
      "2026-03-04 起到 2026-03-06 一共有 1 段安排,但**没有一段**是给 [id=t2] 留的。",
    );
    expect(r.details.display).toMatchObject({
      title: "2026-03-04 起到 2026-03-06 里给这件事留的时间",
      note: "没有;那段时间另有 1 段别的事",
    });
  });
});

describe("reminder tool", () => {
  it("asks through a confirmation card and writes nothing when declined; sets when accepted", async () => {
    const k = await toolKit();
    const answers = [{ accepted: false }, { accepted: true }];
    k.registries.registerConfirmHandler((id) => k.registries.answerConfirmRequest(id, answers.shift()!), "s1");
    const call = k.inTurn("20 分钟后提醒我看火");
    const params = { action: "set", title: "看火", time: at8("2026-03-04 10:20") };
    const no = await call("reminder", params);
    expect([textOf(no), no.details.declined, no.details.display?.declined]).toEqual([
      "用户没有采纳这条提醒",
      true,
      true,
    ]);
    expect(k.state().events.length).toBe(0);
    const yes = await call("reminder", params);
    expect(textOf(yes)).toBe("已设置提醒「看火」\n[id=" + yes.details.id + "]");
    expect(k.state().events.map((e) => e.title)).toEqual(["看火"]);
    const twin = await call("reminder", params);
    expect(textOf(twin)).toMatch(/^已经有一条同题同时段的提醒:「看火」\(03-04 10:20\)/);
  });

  it("answers refusals without writing", async () => {
    const k = await toolKit({ todos: [todoOf("t1", { title: "交", done: true })] });
    const call = k.inTurn("提醒");
    const cases: [Record<string, unknown>, string][] = [
      [{ action: "set", title: "看火", time: "2026-03-04T10:20:00" }, "缺少时区偏移"],
      [{ action: "set", time: at8("2026-03-04 10:20") }, "缺少提醒内容"],
      [{ action: "snooze" }, "缺少 id,无法定位要延后的提醒"],
      [{ action: "snooze", id: "r404" }, "这条提醒还没排上"],
      [{ action: "done", id: "t1" }, "这条本来就是完成的,没再动"],
      [{ action: "restore", id: "r404" }, "这条不在延后或「这一次不用」的状态,没有可放回的"],
      [{ action: "query" }, "今天没有排好的提醒。"],
    ];
    for (const [params, text] of cases) {
      const r = await call("reminder", params);
      expect([text, textOf(r).includes(text)]).toEqual([text, true]);
    }
    expect(k.state().events.length).toBe(0);
  });
});
