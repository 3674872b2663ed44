process.env.TZ = "Asia/Shanghai";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { freshPlannerPorts, freshSchedule } from "../../planner/testing";
import type { ReceiptCard } from "./results";
import { saveObservedMemories, topKOf } from "./memory";
import { textOf, toolKit } from "./toolKit";

beforeEach(() => {
  vi.useFakeTimers({ toFake: ["Date"] });
  vi.setSystemTime(new Date("2026-03-04T10:00:00+08:00"));
  freshPlannerPorts();
  freshSchedule();
});
afterEach(() => vi.useRealTimers());

type Kit = Awaited<ReturnType<typeof toolKit>>;
const answering = (k: Kit, ...answers: { accepted: boolean }[]) => {
  const drafts: unknown[] = [];
  k.registries.registerConfirmHandler((id, draft) => {
    drafts.push(draft);
    k.registries.answerConfirmRequest(id, answers.shift() ?? { accepted: false });
  }, "s1");
  return drafts;
};

describe("memory tool", () => {
  it("floors topK and falls back to 5 below 1", () => {
    const cases: [unknown, number][] = [
      [undefined, 5],
      [3, 3],
      [2.9, 2],
      [0.5, 5],
      [0, 5],
      [-4, 5],
      [Number.NaN, 5],
    ];
    for (const [v, k] of cases) expect([v, topKOf(v)]).toEqual([v, k]);
  });

  it("searches the newest five of twelve facts and says the total", async () => {
    const k = await toolKit();
    for (let i = 1; i <= 12; i++) k.memory.getState().add("事实 " + i);
    const r = await k.inTurn("你记得我什么")("memory", { action: "search", topK: 5 });
    const [head, ...lines] = textOf(r).split("\n");
    expect(head).toBe("我记着 12 条,这是最近的 5 条(只取了前 5 条):");
    expect(lines.length).toBe(5);
    expect(lines.every((l) => /^\[id=m\S*\] 事实 \d+$/.test(l))).toBe(true);
    expect(r.details.display).toMatchObject({
      kind: "memory",
      action: "search",
      note: "找到 5 条 / 共 12 条",
      title: "记忆",
    });
    const none = await k.inTurn("你记得我养猫吗")("memory", { action: "search", query: "猫" });
    expect(textOf(none)).toBe("我记着 12 条,按「猫」没找到");
  });

  it("adds, changes and forgets a fact through confirmation cards", async () => {
    const k = await toolKit({ privacyMode: true });
    const drafts = answering(k, { accepted: false }, { accepted: true }, { accepted: true });
    const call = k.inTurn("记住我不吃香菜");
    const no = await call("memory", { action: "add", content: "不吃香菜" });
    expect([textOf(no), no.details.declined, k.memory.getState().facts.length]).toEqual([
      "用户没有让我记住这条",
      true,
      0,
    ]);
    const yes = await call("memory", { action: "add", content: "不吃香菜" });
    expect(textOf(yes)).toMatch(/^已记住:不吃香菜\(这条以后会随对话发给云端\)/);
    const id = yes.details.id!;
    expect(yes.details.display?.undo).toEqual({ kind: "memory", id, op: "remove" });
    const gone = await k.inTurn("忘掉香菜那条")("memory", { action: "delete", id });
    // The card names the fact and is marked as forgetting, so it never offers "记住".
    expect(drafts[2]).toEqual({ kind: "memory", title: "不吃香菜", forget: true });
    expect([textOf(gone), k.memory.getState().facts.length]).toEqual(["已忘掉这条", 0]);
    expect(gone.details.display?.undo).toMatchObject({
      kind: "memory",
      id,
      op: "restore",
      patch: { id, text: "不吃香菜" },
    });
    const miss = await k.inTurn("忘掉")("memory", { action: "update", id: "m404", content: "x" });
    expect(miss.details.declined).toBe(true);
  });

  it("stores observed facts with their source and one batch of undoable cards", async () => {
    const k = await toolKit();
    const batches: [string, ReceiptCard[]][] = [];
    const ports = {
      ...k.factory.portsFor("s1"),
      receipt: { cards: (text: string, cards: ReceiptCard[]) => batches.push([text, cards]) },
    };
    const ids = await saveObservedMemories(ports, ["养了一只猫", "早上跑步"]);
    expect(ids.length).toBe(2);
    expect(k.memory.getState().facts.map((f) => f.source?.kind)).toEqual(["observed", "observed"]);
    expect(batches).toEqual([
      [
        "顺手记下了 2 条 —— 卡上有撤销",
        [
          { kind: "memory", action: "create", title: "养了一只猫", undo: { kind: "memory", id: ids[0], op: "remove" } },
          { kind: "memory", action: "create", title: "早上跑步", undo: { kind: "memory", id: ids[1], op: "remove" } },
        ],
      ],
    ]);
  });
});

describe("ask and focus tools", () => {
  it("refuses a question without two real options and reports the choice", async () => {
    const k = await toolKit();
    k.registries.registerAskHandler(
      (id) => k.registries.answerAskRequest(id, { answered: true, picked: ["延到明天"], other: "再说" }),
      "s1",
    );
    const call = k.inTurn("这条过期了怎么办");
    const cases: [Record<string, unknown>, string][] = [
      [
        { question: "怎么办", options: [{ label: "延到明天" }, { label: " " }, { label: "" }] },
        "至少给 2 个选项,否则不用问",
      ],
      [{ question: " ", options: [{ label: "a" }, { label: "b" }] }, "缺少要问的问题"],
      [{ question: "怎么办", options: [{ label: "延到明天" }, { label: "直接完成" }] }, "用户选择了:延到明天、再说"],
    ];
    for (const [params, text] of cases) expect(textOf(await call("ask", params))).toBe(text);
  });

  it("answers the focus account's refusals and the empty account", async () => {
    const k = await toolKit();
    const call = k.inTurn("这周专注了多久");
    const cases: [Record<string, unknown>, string][] = [
      [
        { action: "query", range: "range", from: "2026-09-10", to: "2026-09-01" },
        "from(2026-09-10) 晚于 to(2026-09-01)。区间倒挂;想查单日就给同一天,或改用 range='today'。",
      ],
      [
        { action: "query", range: "range", from: "2026-09-10" },
        "range=range 必须给 from 和 to(YYYY-MM-DD,含头含尾)。用户没说清就先问他「哪一天到哪一天」。",
      ],
      [{ action: "query", range: "today" }, "还没有专注记录 —— 这本账上第一个数字,要从专注页按一次「开始」才会有。"],
    ];
    for (const [params, text] of cases) expect(textOf(await call("focus", params))).toBe(text);
  });
});
