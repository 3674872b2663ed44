import { describe, expect, it } from "vitest";
import type { ChatMessage, ChatSession, ToolCard } from "../chat/types";
import { buildProcess, durationText, nounsOf, type ProcessItem } from "./process";

let n = 0;
const user = (text: string, over: Partial<ChatMessage> = {}): ChatMessage => ({ id: "u" + ++n, role: "user", text, ...over });
const say = (text: string, over: Partial<ChatMessage> = {}): ChatMessage => ({ id: "a" + ++n, role: "assistant", text, ...over });
const call = (name: string, tool: Partial<ToolCard>): ChatMessage => ({
  id: "t" + ++n,
  role: "assistant",
  text: "",
  tool: { status: "done", name, turnId: "turn1", ...tool },
});
const query = (args: Record<string, unknown>, asked?: boolean) =>
  call("item", { args: { action: "query", ...args }, display: { kind: "todo", action: "query", title: "今天", items: [], ...(asked === undefined ? {} : { asked }) } });
const created = (title: string, over: Partial<ToolCard["display"]> = {}) =>
  call("item", { args: { action: "create", kind: "todo", title }, display: { kind: "todo", action: "create", title, undo: { kind: "todo", id: title, op: "remove" }, ...over } });

const session = (messages: ChatMessage[]): ChatSession => ({ id: "s1", title: "今天", messages });
const processes = (messages: ChatMessage[], busy = false) =>
  buildProcess(session(messages), busy).filter((x): x is ProcessItem => x.kind === "process");

describe("process summaries", () => {
  it.each([
    {
      name: "three queries over events and to-dos, two creates",
      ms: [user("明天的安排"), query({ kind: "event" }), query({ kind: "todo" }), query({}), created("买菜"), created("取快递"), say("好了")],
      summary: "查了 3 次日程与待办，新建了 2 条",
      receipts: 2,
    },
    {
      name: "only a query nobody asked to see",
      ms: [user("我今天忙吗"), query({}, false), say("不忙")],
      summary: "查了 1 次日程与待办 · 没有改动",
      receipts: 0,
    },
    {
      name: "a duplicate create answered unchanged",
      ms: [user("记一下买菜"), created("买菜", { unchanged: true, undo: undefined }), say("已经有了")],
      summary: "已有 1 条，未重复新建",
      receipts: 1,
    },
    {
      name: "a failed change",
      ms: [user("删掉它"), call("item", { status: "failed", args: { action: "delete" }, error: "没找到" }), say("没找到")],
      summary: "没改成",
      receipts: 1,
    },
    {
      name: "an answered question",
      ms: [
        user("约个时间"),
        call("ask", { args: { question: "哪天?" } }),
        say("", { ask: { id: "q1", question: "哪天?", options: [], multi: false, state: "answered", picked: ["周三"] } }),
        say("好"),
      ],
      summary: "问了你 1 个问题，你选了「周三」",
      receipts: 0,
    },
  ])("$name", ({ ms, summary, receipts }) => {
    const items = buildProcess(session(ms), false);
    const procs = items.filter((x): x is ProcessItem => x.kind === "process");
    expect(procs).toHaveLength(1);
    expect(procs[0].summary).toBe(summary);
    const tools = items.filter((x) => x.kind === "tools");
    expect(tools.flatMap((t) => (t.kind === "tools" ? t.ms : []))).toHaveLength(receipts);
  });

  it("adds the turn's duration after a change once finished", () => {
    const done = say("好了", { timing: { start: 1000, end: 13_500 } });
    expect(processes([user("建一条"), created("买菜"), done])[0].summary).toBe("新建了 1 条 · 12 秒");
  });
});

describe("thinking steps", () => {
  it("reads withheld thinking as empty: one no-summary step with its time", () => {
    const ms = [user("想想"), say("好", { thinking: "这段思考不显示", thinkingMs: 4200 })];
    const [p] = processes(ms);
    expect(p.steps).toEqual([{ kind: "think", id: "think:" + ms[1].id, text: "", durationMs: 4200 }]);
    expect(p.summary).toBe("想了 4 秒");
  });

  it("puts a status step first when thinking was asked for and none came back", () => {
    const u = user("想想", { timing: { start: 1, thinkingRequested: true } });
    const [p] = processes([u, say("好")]);
    expect(p.steps[0]).toEqual({ kind: "think", id: "status:" + u.id, text: "", unavailable: true });
  });
});

describe("live text of the running round", () => {
  it.each([
    { name: "a query running after one done", ms: () => [user("查"), query({}), call("item", { status: "running", args: { action: "query", range: "week" } })], live: "正在查这周的日程与待办 · 已查 1 次" },
    { name: "nothing running yet", ms: () => [user("查"), say("", { streaming: true })], live: "正在想" },
    { name: "a reply streaming text", ms: () => [user("查"), say("在", { streaming: true })], live: null },
  ])("$name", ({ ms, live }) => {
    const procs = processes(ms(), true);
    expect(procs[procs.length - 1].active).toBe(true);
    expect(procs[procs.length - 1].live).toBe(live);
  });
});

it("names nouns, merging events and to-dos and cutting after three", () => {
  const t = (name: string, kind?: string) => ({ name, args: kind ? { kind } : {} });
  expect(nounsOf([t("item", "event"), t("item", "todo")])).toBe("日程与待办");
  expect(nounsOf([t("slot"), t("reminder"), t("memory"), t("focus")])).toBe("时间安排、提醒、记忆等");
});

it.each([
  [999, ""],
  [59_000, "59 秒"],
  [60_000, "1 分"],
  [125_000, "2 分 5 秒"],
])("durationText(%i) = %s", (ms, text) => expect(durationText(ms)).toBe(text));
