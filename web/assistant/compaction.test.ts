import { describe, expect, it } from "vitest";
import { estimateTokens, keptStart, needsCompaction } from "./compaction";
import { newAssistantMessage, type AgentMessage, type AssistantMessage } from "./messages";

const user = (text: string): AgentMessage => ({ role: "user", content: text, timestamp: 1 });
const reply = (text: string, totalTokens = 0, stopReason: AssistantMessage["stopReason"] = "stop"): AgentMessage => {
  const m = newAssistantMessage("nysk-chat", 1);
  m.content = [{ type: "text", text }];
  m.usage.totalTokens = totalTokens;
  m.stopReason = stopReason;
  return m;
};
const bytes = (messages: AgentMessage[]) => new TextEncoder().encode(JSON.stringify(messages)).length;

/** Six short messages padded so their JSON is exactly `target` bytes. */
function ofBytes(target: number): AgentMessage[] {
  const messages = [user(""), reply("a"), user("b"), reply("c"), user("d"), reply("e")];
  (messages[0] as { content: string }).content = "x".repeat(target - bytes(messages));
  return messages;
}

describe("needsCompaction", () => {
  it.each([
    ["80,000 bytes", ofBytes(80_000), false],
    ["80,001 bytes", ofBytes(80_001), true],
    [
      "reported usage at the budget",
      [user("a"), reply("b", 111_613), user("c"), reply("d"), user("e"), user("")],
      false,
    ],
    [
      "reported usage above the budget",
      [user("a"), reply("b", 111_616), user("c"), reply("d"), user("e"), user("12345")],
      true,
    ],
    ["five messages over both limits", ofBytes(200_000).slice(0, 5), false],
  ])("%s", (_name, messages, want) => {
    expect(needsCompaction(messages, 128_000)).toBe(want);
  });
});

describe("estimateTokens", () => {
  it("counts from the last usable reported usage", () => {
    const messages = [
      user("x".repeat(400)),
      reply("y", 500),
      user("z".repeat(8)),
      reply("", 900, "error"),
      user("w".repeat(5)),
    ];
    // 500 + ceil(8/4) + ceil(0/4) + ceil(5/4)
    expect(estimateTokens(messages)).toBe(504);
  });
  it("sums estimates without any usage; an image counts 4,800 characters", () => {
    const withImage: AgentMessage = {
      role: "user",
      content: [{ type: "text", text: "abcd" }, { type: "image" }],
      timestamp: 1,
    };
    expect(estimateTokens([withImage, reply("12345678")])).toBe(1201 + 2);
  });
});

describe("keptStart", () => {
  it("keeps at least two and starts at a user message", () => {
    const messages = [user("old"), reply("old"), user("q"), reply("r".repeat(70_000)), reply("s".repeat(70_000))];
    expect(keptStart(messages, 128_000)).toBe(5);
    const withUser = [user("old"), reply("old"), user("q".repeat(70_000)), reply("r".repeat(70_000))];
    expect(keptStart(withUser, 128_000)).toBe(2);
  });
  it("stops where a budget runs out", () => {
    const messages = Array.from({ length: 20 }, (_, i) => (i % 2 ? reply("r".repeat(6000)) : user("u".repeat(6000))));
    // about 6,100 bytes each: the 48,000-byte budget runs out at the 8th from the end
    expect(keptStart(messages, 128_000)).toBe(12);
    // a 32,000-token window leaves 8,000 tokens, 2,008 per message: out at the 4th
    expect(keptStart(messages, 32_000)).toBe(16);
  });
});
