// @vitest-environment node
import { afterAll, beforeAll, beforeEach, describe, expect, it, vi } from "vitest";
import { startCloudFake, type CloudFake } from "../../scripts/fakes/cloudFake.mjs";
import { cloudChannel, completeText, localChannel, type ChatOptions, type NetPort } from "./channels";
import type { AssistantMessageEvent, AssistantMessageStream } from "./messages";

let fake: CloudFake;
let token: string;
const net: NetPort = { online: () => true, fetch: (...a) => fetch(...a) };

beforeAll(async () => {
  fake = await startCloudFake();
  fake.addAccount("13800001111");
});
afterAll(() => fake.close());
beforeEach(() => {
  fake.state.requests.length = 0;
  fake.state.chatScript.length = 0;
  token = fake.tokensFor("13800001111").accessToken;
});

const opts = (extra: Partial<ChatOptions> = {}): ChatOptions => ({
  signal: new AbortController().signal,
  task: "T1_COMPANION",
  turnId: "turn-1",
  ...extra,
});

async function drain(stream: AssistantMessageStream) {
  const events: AssistantMessageEvent[] = [];
  for await (const e of stream) events.push(e);
  const last = events[events.length - 1];
  return { events, message: last.type === "done" ? last.message : last.type === "error" ? last.error : undefined };
}

describe("cloudChannel", () => {
  it("posts the headers and the body keys in order", async () => {
    fake.script({ text: "你好" });
    const channel = cloudChannel(fake.baseUrl + "/", () => token, undefined, net);
    const { message } = await drain(
      channel.stream(
        { messages: [{ role: "user", content: "hi" }], tools: [], context: { now: "x" } },
        opts({ thinking: true }),
      ),
    );
    expect(message?.stopReason).toBe("stop");
    expect(message?.model).toBe("nysk-chat");
    const [req] = fake.requestsTo("/v1/ai/chat");
    expect(req.headers).toMatchObject({
      "content-type": "application/json",
      authorization: "Bearer " + token,
      "x-nysk-task": "T1_COMPANION",
      "x-nysk-turn": "turn-1",
    });
    expect(req.headers["x-request-id"]).toMatch(/^[0-9a-f-]{36}$/);
    expect(Object.keys(req.body)).toEqual(["model", "thinking", "messages", "context"]);
    expect(req.body).toMatchObject({ model: "nysk-chat", thinking: { type: "enabled" } });
  });

  it("sends tools when there are some, and the memory alias", async () => {
    fake.script({ text: "摘要" });
    const channel = cloudChannel(fake.baseUrl, () => token, undefined, net);
    const tools = [{ type: "function" as const, function: { name: "item", description: "d", parameters: {} } }];
    const { message } = await drain(
      channel.stream({ messages: [], tools }, opts({ alias: "nysk-lite", task: "T4_MEMORY" })),
    );
    expect(message?.model).toBe("nysk-lite");
    const [req] = fake.requestsTo("/v1/ai/chat");
    expect(Object.keys(req.body)).toEqual(["model", "thinking", "messages", "tools"]);
    expect(req.body.thinking).toEqual({ type: "disabled" });
    expect(req.headers["x-nysk-task"]).toBe("T4_MEMORY");
  });

  it("refreshes once on a 401 and sends again with a new request id and the new token", async () => {
    fake.script({ text: "续上了" });
    let current = "stale";
    const refresh = vi.fn(async () => {
      current = token;
      return true;
    });
    const channel = cloudChannel(fake.baseUrl, () => current, refresh, net);
    const { message } = await drain(channel.stream({ messages: [] }, opts()));
    expect(refresh).toHaveBeenCalledTimes(1);
    expect(message?.stopReason).toBe("stop");
    const reqs = fake.requestsTo("/v1/ai/chat");
    expect(reqs.map((r) => r.headers.authorization)).toEqual(["Bearer stale", "Bearer " + token]);
    expect(reqs[0].headers["x-request-id"]).not.toBe(reqs[1].headers["x-request-id"]);
  });

  it("gets a 401, refreshes through the account client and succeeds", async () => {
    const { createCloudAccount, REFRESH_KEY, TOKEN_KEY } = await import("../data/cloud/account");
    const stored = new Map<string, string>();
    const storage = {
      getItem: (k: string) => stored.get(k) ?? null,
      setItem: (k: string, v: string) => void stored.set(k, v),
      removeItem: (k: string) => void stored.delete(k),
    };
    const tokens = fake.tokensFor("13800001111");
    stored.set(TOKEN_KEY, tokens.accessToken);
    stored.set(REFRESH_KEY, tokens.refreshToken);
    fake.expireAccessTokens();
    const client = createCloudAccount({ base: fake.baseUrl, storage });
    const before = fake.state.counts.refresh;
    fake.script({ text: "好" });
    const { message } = await drain(
      cloudChannel(fake.baseUrl, client.getToken, client.refresh, net).stream({ messages: [] }, opts()),
    );
    expect(message?.stopReason).toBe("stop");
    expect(fake.state.counts.refresh - before).toBe(1);
    expect(fake.requestsTo("/v1/ai/chat")).toHaveLength(2);
  });

  it("keeps the 401 when the refresh fails or throws", async () => {
    for (const refresh of [async () => false, async () => Promise.reject(new Error("x"))]) {
      const channel = cloudChannel(fake.baseUrl, () => null, refresh, net);
      const { message } = await drain(channel.stream({ messages: [] }, opts()));
      expect(message?.errorMessage).toBe("AUTH_EXPIRED: 登录已过期");
    }
    // one request each, no resend; fetch trims the header's trailing blank
    expect(fake.requestsTo("/v1/ai/chat").map((r) => r.headers.authorization)).toEqual(["Bearer", "Bearer"]);
  });

  it("turns an unreachable server and an early abort into GATEWAY_UNAVAILABLE", async () => {
    const down = cloudChannel("http://127.0.0.1:1", () => token, undefined, net);
    const a = await drain(down.stream({ messages: [] }, opts()));
    expect(a.events.map((e) => e.type)).toEqual(["error"]);
    expect(a.message?.errorMessage).toMatch(/^GATEWAY_UNAVAILABLE: /);

    const controller = new AbortController();
    controller.abort();
    const channel = cloudChannel(fake.baseUrl, () => token, undefined, net);
    const b = await drain(channel.stream({ messages: [] }, opts({ signal: controller.signal })));
    expect(b.message?.errorMessage).toMatch(/^GATEWAY_UNAVAILABLE: /);
  });

  it("passes the service's error code through", async () => {
    fake.script({ status: 429, body: { code: "RATE_LIMITED", reason: "turn_tokens", message: "太多了" } });
    const channel = cloudChannel(fake.baseUrl, () => token, undefined, net);
    const { message } = await drain(channel.stream({ messages: [] }, opts()));
    expect(message?.errorMessage).toBe("RATE_LIMITED/turn_tokens: 太多了");
  });
});

describe("the fake service", () => {
  it("answers CORS preflights", async () => {
    const response = await fetch(fake.baseUrl + "/v1/ai/chat", {
      method: "OPTIONS",
      headers: {
        origin: "http://localhost:1420",
        "access-control-request-method": "POST",
        "access-control-request-headers": "authorization,x-nysk-task",
      },
    });
    expect(response.status).toBe(204);
    expect(response.headers.get("access-control-allow-origin")).toBe("http://localhost:1420");
    expect(response.headers.get("access-control-allow-headers")).toBe("authorization,x-nysk-task");
  });
});

describe("localChannel", () => {
  it("streams from /v1/chat/completions with model local and usage", async () => {
    fake.script({ toolCalls: [{ id: "c9", name: "item", arguments: { action: "query", range: "today" } }], chunks: 4 });
    const channel = localChannel(fake.baseUrl, net);
    const { message } = await drain(
      channel.stream(
        { messages: [{ role: "system", content: "sys" }], tools: [], context: { x: 1 } },
        opts({ thinking: true }),
      ),
    );
    expect(message?.stopReason).toBe("toolUse");
    expect(message?.model).toBe("local");
    expect(message?.content).toEqual([
      { type: "toolCall", id: "c9", name: "item", arguments: { action: "query", range: "today" } },
    ]);
    expect(message?.usage.totalTokens).toBe(17);
    const [req] = fake.requestsTo("/v1/chat/completions");
    expect(req.headers.authorization).toBeUndefined();
    expect(req.body).toEqual({
      model: "local",
      messages: [{ role: "system", content: "sys" }],
      stream: true,
      stream_options: { include_usage: true },
    });
  });

  it("reports a stream cut before its end", async () => {
    fake.script({ text: "说了一半", cut: true });
    const { message } = await drain(localChannel(fake.baseUrl, net).stream({ messages: [] }, opts()));
    expect(message?.errorMessage).toBe("STREAM_INTERRUPTED: 上游没说完就断了");
  });

  it("stops a hanging stream when the signal aborts", async () => {
    fake.script({ text: "等等", hang: true });
    const controller = new AbortController();
    const events: AssistantMessageEvent[] = [];
    for await (const e of localChannel(fake.baseUrl, net).stream(
      { messages: [] },
      opts({ signal: controller.signal }),
    )) {
      events.push(e);
      if (e.type === "text_delta") controller.abort();
    }
    const last = events[events.length - 1];
    expect(last.type === "error" && last.reason).toBe("aborted");
  });
});

describe("completeText", () => {
  it("answers the trimmed text, or null with the failure reported", async () => {
    fake.script({ text: "  摘要内容 \n" }, { status: 500, rawBody: "nope" }, { text: "   " });
    const channel = localChannel(fake.baseUrl, net);
    const failures: string[] = [];
    const onFailure = (m: string) => failures.push(m);
    expect(await completeText(channel, { messages: [] }, opts(), onFailure)).toBe("摘要内容");
    expect(await completeText(channel, { messages: [] }, opts(), onFailure)).toBeNull();
    expect(await completeText(channel, { messages: [] }, opts(), onFailure)).toBeNull();
    expect(failures).toEqual(["HTTP_500"]);
  });

  it("windows the messages to the summary window", async () => {
    fake.script({ text: "ok" });
    const channel = localChannel(fake.baseUrl, net);
    const messages = Array.from({ length: 8 }, (_, i) => ({ role: "user" as const, content: String(i).repeat(1500) }));
    await completeText(channel, { messages }, opts(), () => {});
    const [req] = fake.requestsTo("/v1/chat/completions");
    const total = req.body.messages.reduce((n: number, m: { content: string }) => n + m.content.length, 0);
    expect(total).toBeLessThanOrEqual(6000);
    expect(req.body.messages[1].content).toBe("[…中间对话省略…]");
  });
});
