process.env.TZ = "Asia/Shanghai";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { freshPlannerPorts, freshSchedule } from "../../planner/testing";
import { useGoals } from "../../planner/goalsStore";
import type { TurnPorts } from "../ports";
import { buildTools } from "./index";
import { textOf, toolKit } from "./toolKit";

beforeEach(() => {
  vi.useFakeTimers({ toFake: ["Date"] });
  vi.setSystemTime(new Date("2026-03-04T10:00:00+08:00"));
  freshPlannerPorts();
  freshSchedule();
});
afterEach(() => vi.useRealTimers());

describe("goal tool", () => {
  it("lists seven tools in order without a manage port", async () => {
    const k = await toolKit();
    const ports = { ...k.factory.portsFor("s1"), turn: { text: () => "" } } as TurnPorts;
    expect(buildTools(ports).map((t) => t.name)).toEqual([
      "item",
      "slot",
      "reminder",
      "memory",
      "goal",
      "ask",
      "focus",
    ]);
  });

  it("refuses a goal without an end, bad progress and habit cadences; checks in within the window", async () => {
    const k = await toolKit();
    const call = k.inTurn("建个目标和习惯");
    const cases: [Record<string, unknown>, string][] = [
      [{ action: "create", kind: "goal", title: "读书" }, "这个目标还没有终点,建不成。"],
      [{ action: "update", id: "g1", progress: 100, done: false }, "done 与 progress 冲突，请只提供一个或保持一致"],
      [{ action: "create", kind: "goal", title: "x", progress: 10 }, "progress 只用于 update 目标"],
      [
        { action: "create", kind: "habit", title: "跑步", cadencePer: "week", cadenceTimes: 7 },
        "习惯频率超出范围：每天 1–20 次，每周 1–6 次",
      ],
      [{ action: "create", kind: "goal", title: "读书", targetAt: "2026-02-30" }, "不是一个真实存在的日期"],
      [{ action: "checkIn", kind: "goal", id: "g1" }, "打卡只对习惯,目标没有打卡这件事"],
    ];
    for (const [params, text] of cases) {
      const r = await call("goal", params);
      expect([text, textOf(r).includes(text), r.details.error]).toEqual([text, true, true]);
    }
    expect(useGoals.getState().goals.length + useGoals.getState().habits.length).toBe(0);
    const goal = await call("goal", { action: "create", kind: "goal", title: "读书", targetNote: "读完 12 本" });
    expect(goal.details.display?.undo).toEqual({ kind: "goal", id: goal.details.id, op: "remove" });
    const habit = await call("goal", { action: "create", kind: "habit", title: "跑步" });
    const id = habit.details.id!;
    const far = await call("goal", { action: "checkIn", id, day: "2026-01-06" });
    expect(textOf(far)).toBe("2026-01-06 超出了可补的范围(最早 2026-01-07),这一次没有记");
    const future = await call("goal", { action: "checkIn", id, day: "2026-03-05" });
    expect(textOf(future)).toBe("2026-03-05还没到,记不了(最晚只能补到今天 2026-03-04)——「跑步」这次没记上");
    const ok = await call("goal", { action: "checkIn", id, day: "2026-01-07" });
    expect(textOf(ok)).toBe("打上卡了,「跑步」一共打过 1 次");
    expect(useGoals.getState().habits[0].checkIns).toEqual(["2026-01-07"]);
    const gone = await call("goal", { action: "remove", id: goal.details.id });
    expect(textOf(gone)).toBe("删掉了目标「读书」,在垃圾箱里");
    const q = await call("goal", { action: "query" });
    expect(textOf(q)).toBe("目标:\n一个目标都还没有\n习惯:\n[id=" + id + "] 跑步");
  });
});
