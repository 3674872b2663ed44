// A whole assistant over the real stores on in-memory repositories, talking to the loopback fake.
import { Type } from "@sinclair/typebox";
import type { CloudFake } from "../../../scripts/fakes/cloudFake.mjs";
import { MemoryRepo } from "../../data/memoryRepo";
import { writeQueue as serialQueue } from "../../data/repo";
import { flushSchedule, useSchedule } from "../../planner/scheduleStore";
import { freshPlannerPorts, freshSchedule } from "../../planner/testing";
import type { ToastInput } from "../../ui/toasts";
import type { AgentTool } from "../agent";
import { createAssistant, type AssistantConfig, type AssistantPrefs } from "../assistant";
import type { ChatSession } from "../chat/types";
import type { TurnPorts } from "../ports";

/** Resolves once the condition holds, checking after every turn of the event loop. */
export async function until(condition: () => boolean): Promise<void> {
  while (!condition()) await new Promise((r) => setImmediate(r));
}

export const ACCOUNT = "13800004444";

/** A small item tool over the real repository port, standing in for the tool list of a turn. */
export function itemTool(ports: TurnPorts, onCreate?: (count: number) => void): AgentTool {
  let created = 0;
  return {
    name: "item",
    description: "日程与待办:action=create 建一条待办(title 必填),action=query 查看近期清单。",
    parameters: Type.Object({
      action: Type.String(),
      title: Type.Optional(Type.String()),
      startAt: Type.Optional(Type.String()),
    }),
    async execute(_id, params) {
      const repo = ports.repo as unknown as Record<string, (...a: unknown[]) => Promise<unknown>>;
      if (params.action === "query") {
        const list = await repo.listUpcoming(7);
        return {
          content: [{ type: "text", text: JSON.stringify(list) }],
          details: { display: { kind: "todo", action: "query", title: "近期" } },
        };
      }
      const kind = params.startAt ? "event" : "todo";
      const draft = { kind, title: params.title, ...(params.startAt ? { startAt: params.startAt } : {}) };
      const answer = (await (kind === "event" ? repo.createEvent(draft) : repo.createTodo(draft))) as {
        ok: boolean;
        row?: { id: string };
      };
      created++;
      onCreate?.(created);
      return {
        content: [{ type: "text", text: "建好了 [id=" + answer.row?.id + "]" }],
        details: { id: answer.row?.id, display: { kind, action: "create", title: String(params.title) } },
      };
    },
  };
}

export interface KitOptions {
  online?: boolean;
  signedIn?: boolean;
  local?: boolean;
  cloud?: boolean;
  tools?: boolean;
  onCreate?: (count: number) => void;
  config?: Partial<AssistantConfig>;
}

export async function assistantKit(fake: CloudFake, options: KitOptions = {}) {
  freshPlannerPorts();
  freshSchedule();
  await useSchedule.getState().hydrate();
  const repo = new MemoryRepo();
  const tokens = fake.tokensFor(ACCOUNT);
  const auth = {
    token: tokens.accessToken as string | null,
    refresh: tokens.refreshToken,
    signedIn: options.signedIn ?? true,
  };
  const prefs: AssistantPrefs = {
    thinkingEnabled: false,
    privacyMode: false,
    nickname: "",
    replyLang: "zh",
    offline: false,
  };
  const toasts: ToastInput[] = [];
  const routes: string[] = [];
  const tracked: [string, Record<string, unknown>][] = [];
  const errors: string[] = [];
  const online = { value: options.online ?? true };
  const storage = new Map<string, string>();
  const refresh = async () => {
    const r = await fetch(fake.baseUrl + "/v1/auth/refresh", {
      method: "POST",
      headers: { "content-type": "application/json" },
      body: JSON.stringify({ refreshToken: auth.refresh }),
    });
    if (!r.ok) return false;
    auth.token = ((await r.json()) as { accessToken: string }).accessToken;
    return true;
  };
  const assistant = createAssistant({
    store: { getRepo: async () => repo, writeQueue: serialQueue },
    schedule: () => useSchedule.getState(),
    flushSchedule,
    toast: (t) => toasts.push(t),
    prefs: () => prefs,
    net: { online: () => online.value, fetch: (...a) => fetch(...a) },
    cloudBase: () => (options.cloud === false ? undefined : fake.baseUrl),
    token: () => auth.token,
    refresh,
    hasAccount: () => auth.signedIn,
    signOut: () => {
      auth.signedIn = false;
      auth.token = null;
    },
    localAddress: async () => (options.local === false ? null : fake.baseUrl),
    onRoute: (reason, kind) => routes.push(reason + ":" + kind),
    track: (name, props) => tracked.push([name, props]),
    reportAiError: (code) => errors.push(code),
    buildTools: options.tools === false ? undefined : (ports) => [itemTool(ports, options.onCreate)],
    storage: { getItem: (k) => storage.get(k) ?? null, setItem: (k, v) => void storage.set(k, v) },
    typingClock: { random: () => 0, sleep: async () => {} },
    ...options.config,
  });
  await assistant.chat.getState().hydrate();
  await assistant.memory.getState().hydrate();
  const chat = assistant.chat;
  const active = (): ChatSession => chat.getState().sessions.find((s) => s.id === chat.getState().activeId)!;
  const idle = () => chat.getState().busyIds.length === 0 && !active().messages.some((m) => m.queued || m.streaming);
  return { ...assistant, repo, prefs, toasts, routes, tracked, errors, auth, online, active, idle };
}
