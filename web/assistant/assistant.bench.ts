// Context assembly over a 10,000-item plan and the visible-text guard over a 500-message session,
// each beside a plain JSON serialisation of the same data.
// Run: npx vitest bench --run web/assistant
import { afterAll, bench, describe } from "vitest";
import { MemoryRepo } from "../data/memoryRepo";
import { writeQueue } from "../data/repo";
import { setPlannerPorts } from "../planner/ports";
import type { ScheduleEvent, Slot, Todo } from "../planner/records";
import { useSchedule } from "../planner/scheduleStore";
import { createIdCounter } from "../planner/ids";
import { assembleContext, PERSONA_CARD_ZH, MULTI_STEP_NOTE } from "./context";
import { identifiersOf, visibleTextGuard, type GuardContext } from "./guard/visibleText";
import { createMemoryStore } from "./memory/memoryStore";
import { createAssistantRepo } from "./repo/assistantRepo";
import { scopeRepo } from "./repo/privacyScope";
import { Type } from "@sinclair/typebox";

const DAY = 86_400_000;
const today = new Date();
today.setHours(0, 0, 0, 0);
const T0 = today.getTime();
const PRIVATE = { kind: "chat" as const, at: new Date(T0).toISOString(), private: true as const };

const events: ScheduleEvent[] = Array.from({ length: 6000 }, (_, i) => {
  const start = T0 + ((i * 7919) % 400) * DAY - 200 * DAY + (i % 40) * 1_800_000;
  return {
    id: "i" + i,
    title: "日程 " + i,
    startAt: new Date(start).toISOString(),
    endAt: new Date(start + 3_600_000).toISOString(),
    remindBeforeMin: 15,
    repeat: i % 20 === 0 ? "weekly" : "none",
    activity: [],
    ...(i % 50 === 0 ? { source: PRIVATE } : {}),
  };
});
const todos: Todo[] = Array.from({ length: 4000 }, (_, i) => ({
  id: "t" + i,
  title: "待办 " + i,
  priority: "mid",
  done: i % 3 === 0,
  activity: [],
  ...(i % 2 ? { dueAt: new Date(T0 + (i % 30) * DAY).toISOString() } : {}),
  ...(i % 70 === 0 ? { source: PRIVATE } : {}),
}));
const slots: Slot[] = Array.from({ length: 300 }, (_, i) => ({
  id: "s" + i, todoId: "t" + i * 3, startAt: new Date(T0 + (i % 9) * DAY + 3_600_000).toISOString(), endAt: new Date(T0 + (i % 9) * DAY + 7_200_000).toISOString(), by: "agent",
}));

const repo = new MemoryRepo();
await repo.set("events", events);
await repo.set("todos", todos);
await repo.set("trash", []);
await repo.set("slots", slots);
setPlannerPorts({ getRepo: async () => repo, windowKind: () => "main" });
await useSchedule.getState().hydrate();
const memory = createMemoryStore({ getRepo: async () => new MemoryRepo(), writeQueue }, createIdCounter(["m"]));
await memory.getState().hydrate();
for (let i = 0; i < 40; i++) memory.getState().add("记住的事情第 " + i + " 条");

const base = createAssistantRepo({ schedule: () => useSchedule.getState(), memory: () => memory.getState() });
const ports = {
  repo: scopeRepo(base, () => useSchedule.getState(), () => false),
  clock: { now: () => Date.now(), timeZone: () => "Asia/Shanghai" },
  persona: { nickname: () => "小林", replyLang: () => "zh" },
};

const tools = Array.from({ length: 8 }, (_, i) => ({
  description: "第 " + i + " 个工具的说明:创建、修改、完成或删除日程与待办,时间用带时区的 ISO 8601,改动前先查到 id 再原样传回来。".repeat(4),
  parameters: Type.Object({ action: Type.String(), remindBeforeMin: Type.Optional(Type.Integer()), goal_id: Type.Optional(Type.String()) }),
}));
const session = Array.from({ length: 500 }, (_, i) =>
  i % 2 === 0
    ? { role: "user", text: "第 " + i + " 句:帮我看看明天下午有没有空,顺便把周五的会挪一下" }
    : { role: "assistant", text: ("好的,明天下午两点到四点是空的;周五的例会我挪到了下午三点。" + i).repeat(8) },
);
const guardCtx: GuardContext = {
  userText: "帮我看看明天的安排",
  promptCorpus: [...tools.map((t) => t.description), PERSONA_CARD_ZH, MULTI_STEP_NOTE],
  identifiers: identifiersOf(tools),
  priorUserTurns: session.filter((m) => m.role === "user").map((m) => m.text),
};

let sink = 0;
const assemble = async () => {
  sink += JSON.stringify(await assembleContext(ports as never)).length;
};
const plainPlan = async () => {
  const s = useSchedule.getState();
  sink += JSON.stringify({ events: s.events, todos: s.todos, slots: s.slots, memory: memory.getState().facts }).length;
};
const guardAll = () => {
  for (const m of session) if (m.role === "assistant") sink += visibleTextGuard(m.text, guardCtx).ok ? 1 : 0;
};
const plainSession = () => {
  sink += JSON.stringify(session).length;
};

describe("context assembly over " + (events.length + todos.length) + " items", () => {
  bench("baseline: JSON of the plan", plainPlan);
  bench("assembleContext", assemble, { iterations: 10 });
});

describe("visible-text guard over a " + session.length + "-message session", () => {
  bench("baseline: JSON of the session", plainSession);
  bench("visibleTextGuard", guardAll, { iterations: 10 });
});

async function median(fn: () => unknown, rounds = 7): Promise<number> {
  await fn();
  const times: number[] = [];
  for (let r = 0; r < rounds; r++) {
    const t0 = performance.now();
    await fn();
    times.push(performance.now() - t0);
  }
  return times.sort((a, b) => a - b)[Math.floor(rounds / 2)];
}

const CONTEXT_AIM = 3;
// Each check reads every prompt shingle and every earlier user turn against the reply.
const GUARD_AIM = 30;

afterAll(async () => {
  const a = await median(assemble);
  const ab = await median(plainPlan);
  const g = await median(guardAll);
  const gb = await median(plainSession);
  console.log(
    [
      `assembleContext: ${a.toFixed(2)} ms, JSON of the plan ${ab.toFixed(2)} ms, ratio ${(a / ab).toFixed(2)}x (aim ≤ ${CONTEXT_AIM}x)`,
      `visibleTextGuard over ${session.length / 2} replies: ${g.toFixed(2)} ms, JSON of the session ${gb.toFixed(2)} ms, ` +
        `ratio ${(g / gb).toFixed(2)}x (aim ≤ ${GUARD_AIM}x)`,
      `(sink ${sink % 10})`,
    ].join("\n"),
  );
});
