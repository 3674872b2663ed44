import { Type } from "@sinclair/typebox";
import { describe, expect, it, vi } from "vitest";
import type { AgentMessage, ToolResultMessage } from "../messages";
import { createUndoNotes, nextTurnUndoNote, undoLabel, undoNoteText } from "./undoNotes";
import {
  armVisibleTextGuard,
  guardSelfTest,
  identifiersOf,
  longestLatinRun,
  shinglesOf,
  visibleTextGuard,
  type GuardContext,
} from "./visibleText";

const DESCRIPTION =
  "创建、修改、完成或删除日程与待办。时间一律用带时区的 ISO 8601;改动前先用 query 查到 id,再把 id 原样传回来。删除是软删除。";
const tools = [
  {
    name: "item",
    description: DESCRIPTION,
    parameters: Type.Object({
      action: Type.String(),
      remindBeforeMin: Type.Optional(Type.Integer()),
      patch: Type.Optional(
        Type.Object({ repeat_custom: Type.Optional(Type.String()), dueAt: Type.Optional(Type.String()) }),
      ),
      list: Type.Optional(Type.Array(Type.Object({ goalIdRef: Type.String() }))),
    }),
  },
];

const ctx = (over: Partial<GuardContext> = {}): GuardContext => ({
  userText: "帮我看看明天的安排",
  promptCorpus: [DESCRIPTION],
  identifiers: identifiersOf(tools),
  priorUserTurns: ["我下周三要去上海出差", "短句"],
  ...over,
});

const monologue = (total: number) => {
  const head = "Let me check the calendar first.\nWe need to find the slot.\n";
  return head + "好".repeat(total - head.length);
};

describe("visible-text guard", () => {
  const squashedQuote = DESCRIPTION.slice(10, 49).replace(/ /g, " \n  ");
  it.each([
    ["a 39-character quote of a tool description, spacing changed", "你看:" + squashedQuote, "verbatim_prompt"],
    ["a 31-character quote", "你看:" + DESCRIPTION.slice(3, 34), null],
    ["an identifier the user did not type", "已经把 remindBeforeMin 设成 10 了", "internal_identifier"],
    ["a nested identifier", "repeat_custom 没填", "internal_identifier"],
    ["an identifier inside array items", "关联到 goalIdRef", "internal_identifier"],
    ["a fixed identifier", "tool_calls 出错", "internal_identifier"],
    ["an earlier user turn echoed", "你说过:我下周三要去上海出差。", "echoes_history"],
    ["a short earlier turn", "短句", null],
    ["monologue at 390 characters", monologue(390), null],
    ["monologue at 400 characters", monologue(400), "monologue"],
    ["one monologue line at 400 characters", "Let me check.\n" + "好".repeat(390), null],
    ["a 500-letter Latin run", "好的。" + "abcde fghij ".repeat(50), "script_switch"],
    ["a Latin run cut by CJK", ("abcde fghij ".repeat(20) + "中").repeat(3), null],
  ])("%s", (_name, text, reason) => {
    const verdict = visibleTextGuard(text, ctx());
    if (reason === null) expect(verdict).toEqual({ ok: true });
    else expect(verdict).toEqual({ ok: false, reason, chars: text.length });
  });

  it("lets an identifier through when the user typed it, and Latin text after an English message", () => {
    expect(visibleTextGuard("remindBeforeMin 是 10", ctx({ userText: "remindBeforeMin 是多少" })).ok).toBe(true);
    const english = "abcde fghij ".repeat(50);
    expect(visibleTextGuard(english, ctx({ userText: "please summarise my week in English" })).ok).toBe(true);
  });

  it("cuts shingles 8 apart and keeps a short text whole", () => {
    expect(shinglesOf("  短  说明 ")).toEqual(["短 说明"]);
    const s = shinglesOf("x".repeat(48));
    expect(s).toHaveLength(3);
    expect(s.every((w) => w.length === 32)).toBe(true);
  });

  it("counts Latin letters only, reset by CJK and full-width characters", () => {
    expect(longestLatinRun("ab 12 cd, ef")).toBe(6);
    expect(longestLatinRun("abc，def")).toBe(3);
    expect(longestLatinRun("abc\u3000def")).toBe(3);
  });

  it("arms with descriptions, the persona card and the note, and passes its self-test", () => {
    const track = vi.fn();
    const armed = armVisibleTextGuard(tools, { persona: { card: () => "人设卡" }, multiStepNote: "多步说明", track });
    expect(armed.promptCorpus).toEqual([DESCRIPTION, "人设卡", "多步说明"]);
    expect(armed.identifiers).toEqual([
      "goalIdRef",
      "remindBeforeMin",
      "repeat_custom",
      "multi_tool_use",
      "tool_call_id",
      "tool_calls",
    ]);
    expect(track).toHaveBeenCalledWith("visible_text_gate", expect.objectContaining({ ok: true }));
  });

  it("reports an unarmed corpus in its self-test and warns", () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    const result = guardSelfTest({
      userText: "",
      promptCorpus: [" "],
      identifiers: ["tool_calls"],
      priorUserTurns: [],
    });
    expect(result).toEqual({
      armedCorpus: false,
      armedIdents: true,
      positiveCorpus: false,
      positiveIdent: true,
      negative: true,
      ok: false,
    });
    armVisibleTextGuard([], {
      persona: {
        card: () => {
          throw new Error("no card");
        },
      },
    });
    expect(warn).toHaveBeenCalledWith("[visible-text] 取不到兜底人设卡,这一轮只比工具说明");
    warn.mockRestore();
  });
});

describe("undo notes", () => {
  const result = (id: string): ToolResultMessage => ({
    role: "toolResult",
    toolCallId: id,
    toolName: "item",
    content: [{ type: "text", text: "ok" }],
    details: {},
    isError: false,
    timestamp: 1,
  });

  it("adds one note per receipt and counts only undos that reverted something", () => {
    const history: AgentMessage[] = [result("c1"), result("c2"), result("c3")];
    const notes = createUndoNotes((s) => (s === "s1" ? history : undefined));
    expect(notes.addUndoNote("s1", "c1", { reverted: "all" })).toBe("added");
    expect(notes.addUndoNote("s1", "c1", { reverted: "all" })).toBe("already");
    expect(notes.addUndoNote("s1", "c2", { reverted: "none", detail: "那条已经删了" })).toBe("added");
    expect(notes.addUndoNote("s1", "c3", { reverted: "some", detail: "标题没改回" })).toBe("added");
    expect(notes.addUndoNote("s1", "c9", { reverted: "all" })).toBe(false);
    expect(notes.addUndoNote("s2", "c1", { reverted: "all" })).toBe(false);
    expect(notes.takeUndoCount("s1")).toBe(2);
    expect(notes.takeUndoCount("s1")).toBe(0);
    expect((history[1] as ToolResultMessage).content[1].text).toBe(
      "\n[之后] 用户点了撤销,但什么都没有改回 —— 那条已经删了。上面这个结果里的值不一定还是现在的:再被问到时以现在的数据为准,需要就先查;不要说「已经改回去了」。",
    );
  });

  it.each([
    [
      { reverted: "all" as const },
      "已撤销",
      "\n[之后] 用户撤销了这一步 —— 上面这个结果已经不作数(已经改回去了)。再被问到时以现在的数据为准,需要就先查,别照上面的结果回答。",
    ],
    [
      { reverted: "some" as const, detail: "D" },
      "撤销了一部分",
      "\n[之后] 用户撤销了这一步,但只改回了一部分 —— D。上面这个结果已经不全作数:再被问到时以现在的数据为准,需要就先查。",
    ],
    [{ reverted: "none" as const, because: "gone" as const }, "没有撤销 · 已经不在了", undefined],
    [{ reverted: "none" as const, because: "edited" as const }, "没有撤销 · 你后来改过", undefined],
  ])("labels %j", (r, label, note) => {
    expect(undoLabel(r)).toBe(label);
    if (note) expect(undoNoteText(r)).toBe(note);
  });

  it("says how many steps were undone", () => {
    expect(nextTurnUndoNote(2)).toBe(
      "(界面补充,不是用户的原话:上一轮之后,用户撤销了 2 步 —— 结果后面标着「[之后] 用户撤销了这一步」的那几条已经不作数。回答前以现在的数据为准,需要就先查。)",
    );
  });
});
