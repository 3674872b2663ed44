import { describe, expect, it, vi } from "vitest";
import type { AgentMessage, AssistantMessage } from "./messages";
import { newAssistantMessage } from "./messages";
import {
  SUMMARY_MARKER,
  TRUNCATION_MARKER,
  summaryWindow,
  toWireMessages,
  windowHistory,
  type WireMessage,
} from "./wire";

const user = (content: string): WireMessage => ({ role: "user", content });
const tool = (id: string, content = "ok"): WireMessage => ({ role: "tool", tool_call_id: id, content });
const calls = (ids: string[], args = "{}"): WireMessage => ({
  role: "assistant",
  content: null,
  tool_calls: ids.map((id) => ({ id, type: "function", function: { name: "item", arguments: args } })),
});

describe("windowHistory", () => {
  it("sends the first 32 of 40 tool calls and drops the results of the other 8", () => {
    const ids = Array.from({ length: 40 }, (_, i) => "c" + i);
    const out = windowHistory([user("go"), calls(ids), ...ids.map((id) => tool(id))]);
    const assistant = out.messages[1] as Extract<WireMessage, { role: "assistant" }>;
    expect(assistant.tool_calls!.map((c) => c.id)).toEqual(ids.slice(0, 32));
    expect(
      out.messages.filter((m) => m.role === "tool").map((m) => (m as { tool_call_id: string }).tool_call_id),
    ).toEqual(ids.slice(0, 32));
    expect(out).toMatchObject({ droppedCalls: 8, droppedResults: 8, droppedOversizeArgs: 0, droppedOldest: 0 });
  });

  it("drops calls with oversized arguments before counting to 32", () => {
    const big = JSON.stringify({ note: "x".repeat(8000) });
    const msg = calls(["a", "b"]);
    (msg as { tool_calls: { function: { arguments: string } }[] }).tool_calls[0].function.arguments = big;
    const out = windowHistory([user("go"), msg, tool("a"), tool("b"), user("next")]);
    expect(out.droppedOversizeArgs).toBe(1);
    expect(out.droppedResults).toBe(1);
    expect(out.messages.map((m) => m.role)).toEqual(["user", "assistant", "tool", "user"]);
  });

  it("keeps the newest 120 of 130 messages without results whose calls were cut off", () => {
    const history: WireMessage[] = [user("first"), calls(["early"])];
    for (let i = 0; history.length < 129; i++) history.push(tool("early", "r" + i));
    history.push(user("last"));
    expect(history).toHaveLength(130);
    const out = windowHistory(history);
    expect(out.droppedOldest).toBe(10);
    // every kept tool message answered the call that was cut off
    expect(out.messages.some((m) => m.role === "tool")).toBe(false);
    expect(out.droppedResults).toBe(119);
    expect(out.messages).toEqual([user("last")]);
  });

  it("keeps tool results whose call stays inside the newest 120", () => {
    const history: WireMessage[] = [];
    for (let i = 0; i < 65; i++) history.push(calls(["k" + i]), tool("k" + i));
    const out = windowHistory(history);
    expect(out.messages).toHaveLength(120);
    expect(out.messages[0].role).toBe("assistant");
    expect(out.droppedResults).toBe(0);
  });

  it("cuts long texts with the marker but never the last user message", () => {
    const long = "字".repeat(9000);
    const out = windowHistory([user(long), { role: "assistant", content: long }, tool("x", long), user(long)]);
    for (const m of out.messages.slice(0, 3)) {
      expect(m.content).toHaveLength(8000);
      expect((m.content as string).endsWith(TRUNCATION_MARKER)).toBe(true);
    }
    expect(out.messages[3].content).toBe(long);
    expect(out.truncated).toBe(3);
  });
});

describe("toWireMessages", () => {
  it("converts the three kinds, drops thinking, writes arguments as JSON", () => {
    const assistant: AssistantMessage = {
      ...newAssistantMessage("nysk-chat"),
      content: [
        { type: "thinking", thinking: "hmm" },
        { type: "text", text: "好" },
        { type: "toolCall", id: "c1", name: "item", arguments: { action: "query" } },
      ],
    };
    const messages: AgentMessage[] = [
      {
        role: "user",
        content: [
          { type: "text", text: "a" },
          { type: "text", text: "b" },
        ],
        timestamp: 1,
      },
      assistant,
      {
        role: "toolResult",
        toolCallId: "c1",
        toolName: "item",
        content: [{ type: "text", text: "done" }],
        details: {},
        isError: false,
        timestamp: 2,
      },
      { ...newAssistantMessage("nysk-chat"), content: [] },
    ];
    expect(toWireMessages(messages)).toEqual([
      { role: "user", content: "ab" },
      {
        role: "assistant",
        content: "好",
        tool_calls: [{ id: "c1", type: "function", function: { name: "item", arguments: '{"action":"query"}' } }],
      },
      { role: "tool", tool_call_id: "c1", content: "done" },
      { role: "assistant", content: null },
    ]);
  });

  it("warns once with the counts when something was cut", () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    const messages: AgentMessage[] = [
      { role: "user", content: "x".repeat(8001), timestamp: 1 },
      { role: "user", content: "y", timestamp: 2 },
    ];
    toWireMessages(messages);
    expect(warn).toHaveBeenCalledTimes(1);
    expect(warn.mock.calls[0][0]).toBe(
      "[agent] 历史里有越界的内容,发出去之前裁掉 0 个调用(超条数)+ 0 个调用(参数超长)、0 条孤儿结果(上限 32)、截短 1 条正文(上限 8000 字符)、从最前面裁掉 0 条(整份上限 120 条)",
    );
    warn.mockRestore();
  });
});

describe("summaryWindow", () => {
  const half = (limit: number) => Math.floor((limit - SUMMARY_MARKER.length) / 2);

  it("leaves a window of at most 6,000 characters unchanged", () => {
    const msgs = [user("a".repeat(3000)), user("b".repeat(3000))];
    expect(summaryWindow(msgs)).toBe(msgs);
  });

  it("cuts a single long message to its first and last halves", () => {
    const text = "a".repeat(5000) + "b".repeat(5000);
    const [out] = summaryWindow([user(text)]);
    const h = half(6000);
    expect(out.content).toBe("a".repeat(h) + SUMMARY_MARKER + "b".repeat(h));
  });

  it("keeps the first message, the marker and the newest that fit; the two newest always go", () => {
    const msgs = [user("first"), ...Array.from({ length: 10 }, (_, i) => user(String(i).repeat(1000)))];
    const out = summaryWindow(msgs);
    expect(out[0]).toEqual(user("first"));
    expect(out[1]).toEqual(user(SUMMARY_MARKER));
    expect(out.slice(2).map((m) => (m.content as string)[0])).toEqual(["5", "6", "7", "8", "9"]);

    const huge = [user("first"), user("x".repeat(2999)), user("y".repeat(2999)), user("z".repeat(2999))];
    const kept = summaryWindow(huge);
    expect(kept.map((m) => (m.content as string)[0])).toEqual(["f", "[", "y", "z"]);

    const long = summaryWindow([user("first"), user("p".repeat(7000)), user("q".repeat(7000))]);
    expect(long.slice(2).map((m) => (m.content as string).length)).toEqual([
      half(3000) * 2 + SUMMARY_MARKER.length,
      half(3000) * 2 + SUMMARY_MARKER.length,
    ]);
  });
});
