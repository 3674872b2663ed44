// The tool list over real stores on in-memory repositories, for the tools' tests.
import { MemoryRepo } from "../../data/memoryRepo";
import { writeQueue as serialQueue } from "../../data/repo";
import { createIdCounter } from "../../planner/ids";
import { setPlannerPorts } from "../../planner/ports";
import type { ScheduleEvent, Slot, Todo } from "../../planner/records";
import { flushGoals, useGoals } from "../../planner/goalsStore";
import { freshGoals } from "../../planner/testing";
import { flushSchedule, useSchedule } from "../../planner/scheduleStore";
import { createAssistantPorts } from "../assistantPorts";
import { createMemoryStore } from "../memory/memoryStore";
import { turnPorts } from "../ports";
import { createRegistries } from "../repo/registries";
import { buildTools } from "./index";
import type { ToolResult } from "./results";

/** Local wall time (the test's zone) as an ISO instant with the +08:00 offset. */
export const at8 = (s: string) => s.replace(" ", "T") + ":00+08:00";

export const eventOf = (id: string, over: Partial<ScheduleEvent> = {}): ScheduleEvent => ({
  id,
  title: id,
  startAt: at8("2026-03-05 09:00"),
  remindBeforeMin: 15,
  repeat: "none",
  activity: [],
  ...over,
});

export const todoOf = (id: string, over: Partial<Todo> = {}): Todo => ({
  id,
  title: id,
  priority: "mid",
  done: false,
  activity: [],
  ...over,
});

export interface Seed {
  events?: ScheduleEvent[];
  todos?: Todo[];
  slots?: Slot[];
  now?: number;
  manage?: (params: Record<string, unknown>) => Promise<unknown>;
  privacyMode?: boolean;
}

export async function toolKit(seed: Seed = {}) {
  const repo = new MemoryRepo();
  for (const [k, v] of Object.entries({ events: [], todos: [], trash: [], slots: [], ...seed }))
    if (["events", "todos", "trash", "slots"].includes(k)) await repo.set(k, v);
  setPlannerPorts({ getRepo: async () => repo, windowKind: () => "main" });
  await useSchedule.getState().hydrate();
  freshGoals();
  await useGoals.getState().hydrate();
  const memory = createMemoryStore(
    { getRepo: async () => new MemoryRepo(), writeQueue: serialQueue },
    createIdCounter(["m"]),
  );
  await memory.getState().hydrate();
  const registries = createRegistries();
  const failures: { place: string; name: string; message: string }[] = [];
  const factory = createAssistantPorts({
    schedule: () => useSchedule.getState(),
    memory: () => memory.getState(),
    goals: () => useGoals.getState(),
    flush: { schedule: flushSchedule, memory: () => memory.getState().flushMemory(), goals: flushGoals },
    registries,
    net: { online: () => true, fetch },
    prefs: () => ({ privacyMode: !!seed.privacyMode, nickname: "", replyLang: "zh" }),
    hasAccount: () => true,
    toast: () => {},
    receipts: () => {},
    markUndone: () => {},
    logToolFailure: (e) => failures.push({ place: e.tool, name: e.name, message: e.message }),
    timeZone: () => "Asia/Shanghai",
    ...(seed.now ? { now: () => seed.now! } : {}),
    ...(seed.manage ? { manage: (params: Record<string, unknown>) => seed.manage!(params) } : {}),
  });
  const base = factory.portsFor("s1");
  let text = "";
  const turn = (userText: string) => {
    text = userText;
    factory.setTurn("s1", { text: userText, sessionId: "s1", sessionTitle: "对话" });
    const ports = turnPorts(base, new AbortController().signal, () => text);
    return buildTools(ports);
  };
  /** One turn's tool list; `call` runs a tool of it. */
  const inTurn = (userText: string) => {
    const tools = turn(userText);
    return (name: string, params: Record<string, unknown>): Promise<ToolResult> =>
      tools
        .find((t) => t.name === name)!
        .execute("c" + Math.random(), params, new AbortController().signal) as Promise<ToolResult>;
  };
  const state = () => useSchedule.getState();
  return { repo, inTurn, turn, state, failures, factory, memory, registries };
}

export const textOf = (r: ToolResult) => r.content.map((b) => b.text).join("");
