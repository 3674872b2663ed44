// @vitest-environment node
import { describe, expect, it } from "vitest";
import { decodeChatStream } from "./decodeChatStream";
import type { AssistantMessageEvent } from "./messages";

const enc = new TextEncoder();

/** A response whose body arrives in exactly these pieces. */
function streamed(pieces: string[], status = 200): Response {
  let i = 0;
  const body = new ReadableStream<Uint8Array>({
    pull(controller) {
      if (i < pieces.length) controller.enqueue(enc.encode(pieces[i++]));
      else controller.close();
    },
  });
  return new Response(body, { status, headers: { "content-type": "text/event-stream" } });
}

const data = (obj: unknown) => "data: " + (typeof obj === "string" ? obj : JSON.stringify(obj)) + "\n\n";
const delta = (d: Record<string, unknown>, finish: string | null = null) =>
  data({ choices: [{ delta: d, finish_reason: finish }] });
const finish = (reason: string) => delta({}, reason);
const DONE = data("[DONE]");
const call = (index: number, fn: Record<string, unknown>, id?: string) =>
  delta({ tool_calls: [{ index, ...(id ? { id } : {}), function: fn }] });

async function collect(response: Response | Promise<Response>, signal?: AbortSignal) {
  const events: AssistantMessageEvent[] = [];
  for await (const e of decodeChatStream(response, "nysk-chat", { signal })) events.push(e);
  return events;
}

interface Case {
  name: string;
  response: () => Response | Promise<Response>;
  types: string[];
  final: {
    reason: string;
    error?: string;
    text?: string;
    thinking?: string;
    calls?: { id?: string; name: string; arguments: unknown }[];
  };
}

const cases: Case[] = [
  {
    name: "text split inside a line, then a finish reason and [DONE]",
    response: () =>
      streamed([
        'data: {"choices":[{"delta":{"content":"你',
        '好"}}]}\n\n',
        delta({ content: "!" }),
        finish("stop"),
        DONE,
      ]),
    types: ["start", "text_start", "text_delta", "text_delta", "text_end", "done"],
    final: { reason: "stop", text: "你好!" },
  },
  {
    name: "[DONE] without any finish reason still succeeds",
    response: () => streamed([delta({ content: "ok" }), DONE]),
    types: ["start", "text_start", "text_delta", "text_end", "done"],
    final: { reason: "stop", text: "ok" },
  },
  {
    name: "comments, blank lines, other fields and broken JSON are skipped",
    response: () =>
      streamed([": ping\n\n", "event: x\n", "data: {not json\n\n", delta({ content: "a" }), finish("stop")]),
    types: ["start", "text_start", "text_delta", "text_end", "done"],
    final: { reason: "stop", text: "a" },
  },
  {
    name: "reasoning variants open one thinking block, text closes it",
    response: () =>
      streamed([
        delta({
          reasoning_details: [
            { type: "reasoning.summary", summary: "想" },
            { type: "other", summary: "x" },
          ],
        }),
        delta({ reasoning_content: "一" }),
        delta({ reasoning: "下" }),
        delta({ reasoning_text: "。" }),
        delta({ content: "答" }),
        finish("stop"),
      ]),
    types: [
      "start",
      "thinking_start",
      "thinking_delta",
      "thinking_delta",
      "thinking_delta",
      "thinking_delta",
      "thinking_end",
      "text_start",
      "text_delta",
      "text_end",
      "done",
    ],
    final: { reason: "stop", thinking: "想一下。", text: "答" },
  },
  {
    name: "tool call pieces joined by index, the later id wins, name pieces concatenated",
    response: () =>
      streamed([
        call(0, { name: "it", arguments: "" }),
        call(0, { name: "em", arguments: '{"action":' }, "call_real"),
        call(1, { name: "ask", arguments: "{}" }, "c2"),
        call(0, { arguments: '"query"}' }),
        finish("tool_calls"),
        DONE,
      ]),
    types: [
      "start",
      "toolcall_start",
      "toolcall_delta",
      "toolcall_start",
      "toolcall_delta",
      "toolcall_delta",
      "toolcall_end",
      "toolcall_end",
      "done",
    ],
    final: {
      reason: "toolUse",
      calls: [
        { id: "call_real", name: "item", arguments: { action: "query" } },
        { id: "c2", name: "ask", arguments: {} },
      ],
    },
  },
  {
    name: "a tool call without an id gets a generated one; empty arguments are {}",
    response: () => streamed([call(0, { name: "focus" }), finish("stop")]),
    types: ["start", "toolcall_start", "toolcall_end", "done"],
    final: { reason: "toolUse", calls: [{ name: "focus", arguments: {} }] },
  },
  {
    name: "usage is taken, the total computed when absent",
    response: () =>
      streamed([
        delta({ content: "x" }),
        finish("stop"),
        data({
          choices: [],
          usage: {
            prompt_tokens: 10,
            completion_tokens: 4,
            completion_tokens_details: { reasoning_tokens: 2 },
            prompt_cache_hit_tokens: 3,
          },
        }),
        DONE,
      ]),
    types: ["start", "text_start", "text_delta", "text_end", "done"],
    final: { reason: "stop", text: "x" },
  },
  {
    name: "finish reason length after text succeeds with reason length",
    response: () => streamed([delta({ content: "半句" }), finish("length")]),
    types: ["start", "text_start", "text_delta", "text_end", "done"],
    final: { reason: "length", text: "半句" },
  },
  {
    name: "finish reason length without text",
    response: () => streamed([delta({ reasoning_content: "想" }), finish("length")]),
    types: ["start", "thinking_start", "thinking_delta", "thinking_end", "error"],
    final: { reason: "error", error: "STREAM_INTERRUPTED: 输出额度用尽，未返回正文" },
  },
  {
    name: "finish reason length after a complete tool call",
    response: () => streamed([call(0, { name: "item", arguments: "{}" }, "c1"), finish("length")]),
    types: ["start", "toolcall_start", "toolcall_delta", "error"],
    final: { reason: "error", error: "STREAM_INTERRUPTED: 工具调用未完整返回" },
  },
  {
    name: "content_filter with a tool call",
    response: () => streamed([call(0, { name: "item", arguments: "{}" }, "c1"), finish("content_filter")]),
    types: ["start", "toolcall_start", "toolcall_delta", "error"],
    final: { reason: "error", error: "STREAM_INTERRUPTED: 工具调用未完整返回" },
  },
  {
    name: "unfinished tool arguments",
    response: () => streamed([call(0, { name: "item", arguments: '{"a":' }, "c1"), finish("tool_calls")]),
    types: ["start", "toolcall_start", "toolcall_delta", "error"],
    final: { reason: "error", error: "STREAM_INTERRUPTED: 工具参数未完整返回" },
  },
  {
    name: "arguments that are not an object",
    response: () => streamed([call(0, { name: "item", arguments: "[1]" }, "c1"), finish("tool_calls")]),
    types: ["start", "toolcall_start", "toolcall_delta", "error"],
    final: { reason: "error", error: "STREAM_INTERRUPTED: 工具名称或参数无效" },
  },
  {
    name: "a blank tool name",
    response: () => streamed([call(0, { name: " ", arguments: "{}" }, "c1"), finish("tool_calls")]),
    types: ["start", "toolcall_start", "toolcall_delta", "error"],
    final: { reason: "error", error: "STREAM_INTERRUPTED: 工具名称或参数无效" },
  },
  {
    name: "a stream cut before its end",
    response: () => streamed([delta({ content: "说到一半" })]),
    types: ["start", "text_start", "text_delta", "error"],
    final: { reason: "error", error: "STREAM_INTERRUPTED: 上游没说完就断了" },
  },
  {
    name: "an error object inside the stream",
    response: () => streamed([delta({ content: "a" }), data({ error: { message: "upstream overloaded" } })]),
    types: ["start", "text_start", "text_delta", "error"],
    final: { reason: "error", error: "upstream overloaded" },
  },
  {
    name: "an error text inside the stream",
    response: () => streamed([data({ error: "boom" })]),
    types: ["start", "error"],
    final: { reason: "error", error: "boom" },
  },
  {
    name: "429 with code, reason and message",
    response: () =>
      new Response(JSON.stringify({ code: "RATE_LIMITED", reason: "turn_calls", message: "x" }), { status: 429 }),
    types: ["error"],
    final: { reason: "error", error: "RATE_LIMITED/turn_calls: x" },
  },
  {
    name: "500 with a body that is not JSON",
    response: () => new Response("<html>oops</html>", { status: 500 }),
    types: ["error"],
    final: { reason: "error", error: "HTTP_500" },
  },
  {
    name: "503 with only a message",
    response: () => new Response(JSON.stringify({ message: "维护中" }), { status: 503 }),
    types: ["error"],
    final: { reason: "error", error: "HTTP_503: 维护中" },
  },
  {
    name: "200 without a body",
    response: () => new Response(null, { status: 200 }),
    types: ["error"],
    final: { reason: "error", error: "HTTP_200" },
  },
  {
    name: "a body that fails while reading",
    response: () => {
      let sent = false;
      const body = new ReadableStream<Uint8Array>({
        pull(controller) {
          if (!sent) {
            sent = true;
            controller.enqueue(enc.encode(delta({ content: "a" })));
          } else controller.error(new Error("socket hang up"));
        },
      });
      return new Response(body, { status: 200 });
    },
    types: ["start", "text_start", "text_delta", "error"],
    final: { reason: "error", error: "socket hang up" },
  },
  {
    name: "a pending response that rejects",
    response: () => Promise.reject(new Error("fetch failed")),
    types: ["start", "error"],
    final: { reason: "error", error: "fetch failed" },
  },
];

describe("decodeChatStream", () => {
  it.each(cases)("$name", async ({ response, types, final }) => {
    const events = await collect(response());
    expect(events.map((e) => e.type)).toEqual(types);
    const last = events[events.length - 1];
    const message = last.type === "done" ? last.message : last.type === "error" ? last.error : undefined;
    expect(message).toBeDefined();
    expect(last.type === "done" ? last.reason : last.type === "error" ? last.reason : "").toBe(final.reason);
    expect(message!.stopReason).toBe(final.reason);
    expect(message!.errorMessage).toBe(final.error);
    if (final.text !== undefined) {
      expect(
        message!.content
          .filter((b) => b.type === "text")
          .map((b) => (b as { text: string }).text)
          .join(""),
      ).toBe(final.text);
    }
    if (final.thinking !== undefined) {
      expect(
        message!.content
          .filter((b) => b.type === "thinking")
          .map((b) => (b as { thinking: string }).thinking)
          .join(""),
      ).toBe(final.thinking);
    }
    if (final.calls) {
      const calls = message!.content.filter((b) => b.type === "toolCall");
      expect(calls).toHaveLength(final.calls.length);
      final.calls.forEach((c, i) => {
        expect(calls[i]).toMatchObject({ name: c.name, arguments: c.arguments, ...(c.id ? { id: c.id } : {}) });
        if (!c.id) expect((calls[i] as { id: string }).id).toMatch(/^call_0_[0-9a-f]{8}$/);
      });
    }
  });

  it("reads the usage fields", async () => {
    const events = await collect(cases.find((c) => c.name.startsWith("usage"))!.response());
    const last = events[events.length - 1];
    expect(last.type === "done" && last.message.usage).toMatchObject({
      input: 10,
      output: 4,
      reasoning: 2,
      cacheRead: 3,
      totalTokens: 14,
    });
  });

  it("ends with reason aborted when the signal aborts while reading", async () => {
    const controller = new AbortController();
    const body = new ReadableStream<Uint8Array>({
      start(c) {
        c.enqueue(enc.encode(delta({ content: "a" })));
      },
    });
    const events: AssistantMessageEvent[] = [];
    for await (const e of decodeChatStream(new Response(body), "local", { signal: controller.signal })) {
      events.push(e);
      if (e.type === "text_delta") controller.abort();
    }
    const last = events[events.length - 1];
    expect(last.type).toBe("error");
    expect(last.type === "error" && last.reason).toBe("aborted");
    expect(last.type === "error" && last.error.model).toBe("local");
  });
});
