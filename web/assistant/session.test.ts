// @vitest-environment node
import { Type } from "@sinclair/typebox";
import { afterAll, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { startCloudFake, type CloudFake, type FakeReply } from "../../scripts/fakes/cloudFake.mjs";
import type { AgentEvent, AgentTool } from "./agent";
import { COMPACTION_PROMPT, SUMMARY_HEADING } from "./compaction";
import type { Draft } from "./draft";
import { messageText, newAssistantMessage, type AgentMessage } from "./messages";
import { TURN_BUSY, type AssistantPorts } from "./ports";
import { AssistantSession, type SessionOptions } from "./session";

let fake: CloudFake;
let token: string;

beforeAll(async () => {
  fake = await startCloudFake();
  fake.addAccount("13800002222");
});
afterAll(() => fake.close());
beforeEach(() => {
  fake.state.requests.length = 0;
  fake.state.chatScript.length = 0;
  token = fake.tokensFor("13800002222").accessToken;
});

const itemParams = Type.Object({
  action: Type.Union([Type.Literal("query"), Type.Literal("create")]),
  count: Type.Optional(Type.Integer()),
  flag: Type.Optional(Type.Boolean()),
  note: Type.Optional(Type.String()),
});

function testTools(calls: { name: string; args: Record<string, unknown> }[], extra: AgentTool[] = []): AgentTool[] {
  return [
    {
      name: "item",
      label: "日程与待办",
      description: "test item tool",
      parameters: itemParams,
      async execute(_id, params) {
        calls.push({ name: "item", args: params });
        return {
          content: [{ type: "text", text: "done " + JSON.stringify(params) }],
          details: { id: "i" + calls.length },
        };
      },
    },
    ...extra,
  ];
}

interface Setup {
  session: AssistantSession;
  calls: { name: string; args: Record<string, unknown> }[];
  ports: AssistantPorts;
  events: AgentEvent[];
  routes: string[];
  telemetry: { toolFailure: ReturnType<typeof vi.fn>; schemaReject: ReturnType<typeof vi.fn> };
}

function setup(
  over: Omit<Partial<SessionOptions>, "ports"> & {
    online?: boolean;
    signedIn?: boolean;
    privacy?: boolean;
    extraTools?: AgentTool[];
    ports?: Partial<AssistantPorts>;
  } = {},
): Setup {
  const calls: Setup["calls"] = [];
  const telemetry = { toolFailure: vi.fn(), schemaReject: vi.fn() };
  const ports: AssistantPorts = {
    net: { online: () => over.online ?? true, fetch: (...a) => fetch(...a) },
    accountState: { privacyMode: () => over.privacy ?? false, hasAccount: () => over.signedIn ?? true },
    telemetry,
    ...over.ports,
  };
  const routes: string[] = [];
  const session = new AssistantSession({
    cloudBase: fake.baseUrl,
    localBase: fake.baseUrl,
    getToken: () => token,
    onRoute: (reason, kind) => routes.push(reason + ":" + kind),
    parts: { buildTools: () => testTools(calls, over.extraTools) },
    ...over,
    ports,
  });
  const events: AgentEvent[] = [];
  session.agent.subscribe((e) => events.push(e));
  return { session, calls, ports, events, routes, telemetry };
}

const chatBodies = () => fake.requestsTo("/v1/ai/chat").map((r) => r.body);
const last = (s: AssistantSession) => s.agent.state.messages[s.agent.state.messages.length - 1];
const toolCall = (id: string, args: Record<string, unknown>, name = "item"): FakeReply => ({
  toolCalls: [{ id, name, arguments: args }],
});

describe("the agent loop", () => {
  it("runs the tool calls and sends their results back as tool messages", async () => {
    fake.script(toolCall("c1", { action: "create", count: "7", flag: "true", note: null }), { text: "记好了" });
    const { session, calls, events, routes } = setup();
    await session.send("帮我记一下");
    expect(calls).toEqual([{ name: "item", args: { action: "create", count: 7, flag: true } }]);
    const bodies = chatBodies();
    expect(bodies).toHaveLength(2);
    expect(bodies[1].messages.slice(-2)).toEqual([
      {
        role: "assistant",
        content: null,
        tool_calls: [
          {
            id: "c1",
            type: "function",
            function: {
              name: "item",
              arguments: JSON.stringify({ action: "create", count: "7", flag: "true", note: null }),
            },
          },
        ],
      },
      { role: "tool", tool_call_id: "c1", content: 'done {"action":"create","count":7,"flag":true}' },
    ]);
    expect(bodies[0].tools.map((t: { function: { name: string } }) => t.function.name)).toEqual(["item"]);
    expect(messageText(last(session))).toBe("记好了");
    expect(session.agent.state.messages.map((m) => m.role)).toEqual(["user", "assistant", "toolResult", "assistant"]);
    expect(routes).toEqual(["normal:cloud", "normal:cloud", "normal:cloud"]);
    const types = events.map((e) => e.type).filter((t) => t !== "message_update");
    expect(types).toEqual([
      "agent_start",
      "turn_start",
      "message_start",
      "message_end",
      "message_start",
      "message_end",
      "tool_execution_start",
      "tool_execution_end",
      "message_start",
      "message_end",
      "turn_end",
      "message_start",
      "message_end",
      "turn_end",
      "agent_end",
    ]);
  });

  it("routes every model call again: going offline mid-turn moves to the local server", async () => {
    let online = true;
    const offline: AgentTool = {
      name: "unplug",
      description: "drops the network",
      parameters: Type.Object({}),
      async execute() {
        online = false;
        return { content: [{ type: "text", text: "ok" }] };
      },
    };
    fake.script(toolCall("u", {}, "unplug"), { text: "本机接着答" });
    const { session, routes } = setup({
      extraTools: [offline],
      ports: { net: { online: () => online, fetch: (...a) => fetch(...a) } },
    });
    await session.send("hi");
    expect(routes).toEqual(["normal:cloud", "normal:cloud", "offline:local"]);
    expect(fake.requestsTo("/v1/ai/chat")).toHaveLength(1);
    expect(fake.requestsTo("/v1/chat/completions")).toHaveLength(1);
    expect(messageText(last(session))).toBe("本机接着答");
  });

  it("reports a schema failure to the model and still runs the next call", async () => {
    fake.script(
      {
        toolCalls: [
          { id: "bad", name: "item", arguments: { action: "bogus" } },
          { id: "good", name: "item", arguments: { action: "query" } },
        ],
      },
      { text: "好" },
    );
    const { session, calls, telemetry } = setup();
    await session.send("查一下");
    expect(calls.map((c) => c.args)).toEqual([{ action: "query" }]);
    const results = session.agent.state.messages.filter((m) => m.role === "toolResult");
    expect(results.map((r) => r.role === "toolResult" && r.isError)).toEqual([true, false]);
    const text = messageText(results[0]);
    expect(text.startsWith('Validation failed for tool "item":\n  - action: ')).toBe(true);
    expect(chatBodies()[1].messages.find((m: { tool_call_id?: string }) => m.tool_call_id === "bad").content).toBe(
      text,
    );
    expect(telemetry.schemaReject).toHaveBeenCalledWith("item", "action", text);
  });

  it("answers an unknown tool with a not-found result", async () => {
    fake.script(toolCall("x", {}, "nope"), { text: "好" });
    const { session } = setup();
    await session.send("hi");
    expect(messageText(session.agent.state.messages[2])).toBe("Tool nope not found");
  });

  it("answers the 33rd model call of a turn with the step limit, without a request", async () => {
    for (let i = 0; i < 40; i++) fake.script(toolCall("s" + i, { action: "query" }));
    const { session, calls } = setup();
    await session.send("一直查");
    expect(chatBodies()).toHaveLength(32);
    expect(calls).toHaveLength(32);
    const reply = last(session);
    expect(reply.role === "assistant" && reply.errorMessage).toBe(
      "AGENT_STEP_LIMIT: 这轮步骤较多，已停止继续调用。已经完成的修改保留，可以继续下一轮。",
    );
    // the next turn starts counting again
    fake.state.chatScript.length = 0;
    fake.script({ text: "新一轮" });
    await session.send("再来");
    expect(messageText(last(session))).toBe("新一轮");
  });

  it("stops at an abort during a tool: the rest of the reply's calls are skipped, no further model call", async () => {
    let session!: AssistantSession;
    const stopper: AgentTool = {
      name: "stop",
      description: "aborts the turn",
      parameters: Type.Object({}),
      async execute() {
        session.abort();
        return { content: [{ type: "text", text: "stopped" }] };
      },
    };
    fake.script(
      {
        toolCalls: [
          { id: "a", name: "stop", arguments: {} },
          { id: "b", name: "item", arguments: { action: "query" } },
        ],
      },
      { text: "不该出现" },
    );
    const made = setup({ extraTools: [stopper] });
    session = made.session;
    await session.send("停");
    expect(made.calls).toEqual([]);
    expect(chatBodies()).toHaveLength(1);
    expect(session.agent.state.messages.map((m) => m.role)).toEqual(["user", "assistant", "toolResult"]);
    expect(made.events.at(-1)?.type).toBe("agent_end");
    expect(session.running).toBe(false);
  });

  it("stops a streaming reply at an abort", async () => {
    fake.script({ text: "说个不停", hang: true });
    const { session } = setup();
    session.agent.subscribe((e) => {
      if (e.type === "message_update" && e.assistantMessageEvent.type === "text_delta") session.abort();
    });
    await session.send("hi");
    const reply = last(session);
    expect(reply.role === "assistant" && reply.stopReason).toBe("aborted");
  });

  it("refuses a second send while a turn runs and leaves the running turn alone", async () => {
    let release!: () => void;
    fake.script(() => ({ text: "慢" }));
    const gate = new Promise<void>((r) => (release = r));
    const waiting: AgentTool = {
      name: "wait",
      description: "waits",
      parameters: Type.Object({}),
      async execute() {
        await gate;
        return { content: [{ type: "text", text: "ok" }] };
      },
    };
    fake.state.chatScript.length = 0;
    fake.script(toolCall("w", {}, "wait"), { text: "完" });
    const { session } = setup({ extraTools: [waiting] });
    const first = session.send("一");
    await vi.waitFor(() => expect(session.agent.state.pendingToolCalls.size).toBe(1));
    await expect(session.send("二")).rejects.toThrow(TURN_BUSY);
    release();
    await first;
    expect(messageText(last(session))).toBe("完");
  });

  it("sends the note with the turn but stores only the user's words", async () => {
    fake.script({ text: "好" });
    const { session } = setup();
    await session.send("原话", { note: "撤销说明" });
    expect(chatBodies()[0].messages.at(-1)).toEqual({ role: "user", content: "原话\n\n撤销说明" });
    expect(session.agent.state.messages[0].content).toEqual([{ type: "text", text: "原话" }]);
  });

  it("marks a private turn's messages and keeps them from the next cloud call", async () => {
    fake.script({ text: "本机答" }, { text: "云端答" });
    const { session } = setup();
    await session.send("秘密", { private: true });
    expect(fake.requestsTo("/v1/chat/completions")).toHaveLength(1);
    expect(session.agent.state.messages.every((m) => m.private === true)).toBe(true);
    await session.send("公开");
    const body = chatBodies()[0];
    expect(body.messages).toEqual([{ role: "user", content: "公开" }]);
  });

  it("fails with NETWORK_OFFLINE when offline without a local server", async () => {
    const { session } = setup({ online: false, localBase: undefined });
    await session.send("hi");
    const reply = last(session);
    expect(reply.role === "assistant" && reply.errorMessage).toBe("NETWORK_OFFLINE: NETWORK_OFFLINE");
    expect(fake.state.requests).toHaveLength(0);
  });

  it("puts the local system prompt first on the local channel", async () => {
    fake.script({ text: "好" });
    const calls: Setup["calls"] = [];
    const { session } = setup({
      signedIn: false,
      parts: {
        buildTools: () => testTools(calls),
        buildLocalSystemPrompt: () => "你是管家",
        multiStepNote: "多步说明",
        assembleContext: () => ({ ctx: 1 }),
      },
    });
    await session.send("hi");
    const [req] = fake.requestsTo("/v1/chat/completions");
    expect(req.body.messages[0]).toEqual({ role: "system", content: "你是管家\n\n多步说明" });
    expect(req.body.context).toBeUndefined();
  });
});

describe("after a turn", () => {
  it.each([
    ["a cloud turn", {}, {}, { text: "好" }, 1, 1],
    ["a local turn: memory, no title", { signedIn: false }, {}, { text: "好" }, 1, 0],
    ["a private turn", {}, { private: true }, { text: "好" }, 0, 0],
    ["a failed turn", {}, {}, { status: 500, rawBody: "x" }, 0, 0],
  ] as const)("%s", async (_name, env, sendOptions, reply, memories, titles) => {
    fake.script(reply);
    const extractMemory = vi.fn(async () => {});
    const titleSession = vi.fn(async () => {});
    const calls: Setup["calls"] = [];
    const { session } = setup({ ...env, parts: { buildTools: () => testTools(calls), extractMemory, titleSession } });
    await session.send("hi", { ...sendOptions, onTitle: () => {} });
    expect(extractMemory).toHaveBeenCalledTimes(memories);
    expect(titleSession).toHaveBeenCalledTimes(titles);
  });
});

describe("rule fallback after a local turn without tools", () => {
  const draft: Draft = { kind: "todo", title: "交报告" };
  it.each([
    ["accepted, written", { ok: true }, []],
    ["accepted, refused by the store", { ok: false, why: "not-written" }, ["这条没能记下来,你再说一遍吧"]],
  ])("%s", async (_name, outcome, notices) => {
    fake.script({ text: "好的" });
    const said: string[] = [];
    const createTodo = vi.fn(async () => outcome);
    const { session } = setup({
      signedIn: false,
      ports: {
        ruleParse: () => ({ draft }),
        confirm: { request: async (d) => ({ accepted: true, final: { ...d, priority: "high" } }) },
        repo: { createTodo },
        notice: { say: (t) => void said.push(t) },
      },
    });
    await session.send("帮我记一下周五交报告");
    expect(createTodo).toHaveBeenCalledWith({ kind: "todo", title: "交报告", priority: "high" });
    expect(said).toEqual(notices);
  });

  it("says it did not understand when the parser fails, and runs nothing on the cloud route", async () => {
    fake.script({ text: "好的" }, { text: "好的" });
    const said: string[] = [];
    const ruleParse = vi.fn(() => ({ draft: null, error: "boom" }));
    const local = setup({ signedIn: false, ports: { ruleParse, notice: { say: (t) => void said.push(t) } } });
    await local.session.send("x");
    expect(said).toEqual(["我没看懂这句话,它没被记下来"]);
    expect(local.telemetry.toolFailure).toHaveBeenCalledWith(
      "agent:ruleParse",
      expect.objectContaining({ message: "boom" }),
    );
    const cloud = setup({ ports: { ruleParse } });
    await cloud.session.send("x");
    expect(ruleParse).toHaveBeenCalledTimes(1);
  });
});

describe("compaction before a turn", () => {
  const big = (n: number) => "长".repeat(n);
  const user = (text: string): AgentMessage => ({ role: "user", content: [{ type: "text", text }], timestamp: 1 });
  const reply = (text: string): AgentMessage => ({
    ...newAssistantMessage("nysk-chat", 1),
    content: [{ type: "text", text }],
    stopReason: "stop",
  });

  it("summarises the older part and keeps the newest part starting at a user message", async () => {
    fake.script({ text: "用户喜欢早起。" }, { text: "继续" });
    const { session } = setup();
    // 12 messages of 10,000 characters: over the byte wall and the token budget
    const history: AgentMessage[] = [];
    for (let i = 0; i < 6; i++) history.push(user("u" + i + big(10_000)), reply("a" + i + big(10_000)));
    session.agent.state.messages = history;
    await session.send("新问题");
    const [summaryCall, chatCall] = chatBodies();
    expect(summaryCall.model).toBe("nysk-lite");
    expect(summaryCall.messages.at(-1)).toEqual({ role: "user", content: COMPACTION_PROMPT });
    expect(fake.requestsTo("/v1/ai/chat")[0].headers["x-nysk-task"]).toBe("T4_MEMORY");
    const messages = session.agent.state.messages;
    expect(messageText(messages[0])).toBe(SUMMARY_HEADING + "\n用户喜欢早起。");
    expect(messages[1].role).toBe("user");
    expect(messageText(messages[1]).startsWith("u")).toBe(true);
    // the kept part is the newest messages of the old history
    expect(messages.slice(1, -2)).toEqual(history.slice(history.length - (messages.length - 3)));
    expect(messages.length).toBeLessThan(history.length);
    expect(chatCall.messages[0].content).toBe(SUMMARY_HEADING + "\n用户喜欢早起。");
  });

  it("moves the start of the kept part forward to a user message", async () => {
    fake.script({ text: "摘要" }, { text: "好" });
    const { session } = setup();
    // walking back from the newest, the byte budget runs out at a0, so the kept part starts at u1
    const history = [
      user("u0" + big(40_000)),
      reply("a0" + big(20_000)),
      user("u1"),
      reply("a1" + big(3000)),
      reply("a2" + big(3000)),
      reply("a3" + big(3000)),
    ];
    session.agent.state.messages = history;
    await session.send("新");
    const messages = session.agent.state.messages;
    expect(messageText(messages[0])).toBe(SUMMARY_HEADING + "\n摘要");
    expect(messages.slice(1, 5)).toEqual(history.slice(2));
  });

  it("never compacts five messages, however long", async () => {
    fake.script({ text: "好" });
    const { session } = setup();
    session.agent.state.messages = [
      user(big(50_000)),
      reply(big(50_000)),
      user(big(50_000)),
      reply(big(50_000)),
      user(big(50_000)),
    ];
    await session.send("新");
    expect(chatBodies()).toHaveLength(1);
    expect(session.agent.state.messages).toHaveLength(7);
  });

  it("leaves a short conversation alone", async () => {
    fake.script({ text: "好" });
    const { session } = setup();
    session.agent.state.messages = Array.from({ length: 10 }, (_, i) => (i % 2 ? reply("r") : user("u")));
    await session.send("新");
    expect(chatBodies()).toHaveLength(1);
  });

  it("keeps the conversation and logs when the summary call fails", async () => {
    fake.script({ status: 500, body: { message: "x" } }, { text: "好" });
    const { session, telemetry } = setup();
    const history: AgentMessage[] = [];
    for (let i = 0; i < 6; i++) history.push(user(big(10_000)), reply(big(10_000)));
    session.agent.state.messages = [...history];
    await session.send("新");
    expect(session.agent.state.messages.slice(0, 12)).toEqual(history);
    expect(telemetry.toolFailure).toHaveBeenCalledWith(
      "agent:summarize",
      expect.objectContaining({ name: "CompleteFailed", message: "HTTP_500: x" }),
    );
  });

  it("drops private messages from the context when it compacts", async () => {
    fake.script({ text: "摘要" }, { text: "好" });
    const { session } = setup();
    const history: AgentMessage[] = [];
    for (let i = 0; i < 6; i++) history.push(user(big(10_000)), reply(big(10_000)));
    history.push({ ...user("秘密"), private: true });
    session.agent.state.messages = history;
    await session.send("新");
    expect(session.agent.state.messages.some((m) => messageText(m) === "秘密")).toBe(false);
  });
});
