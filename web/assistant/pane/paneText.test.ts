import { describe, expect, it } from "vitest";
import type { ChatMessage, ChatSession } from "../chat/types";
import {
  compactBreakSends,
  composerSends,
  counterOf,
  dateChip,
  drawerGroup,
  foldOf,
  lastRegenerable,
  listedInDrawer,
  quotedText,
  sessionPreview,
  summarisedCount,
} from "./paneText";

const lines = (n: number) => Array.from({ length: n }, (_, i) => "第" + (i + 1) + "行").join("\n");
const at = (s: string) => new Date(s).getTime();
const session = (messages: Partial<ChatMessage>[], extra: Partial<ChatSession> = {}): ChatSession => ({
  id: "s1",
  title: "t",
  messages: messages.map((m, i) => ({ id: "m" + i, role: "assistant", text: "", ...m })),
  ...extra,
});

describe("folding replies", () => {
  it.each([
    [14, false, 14],
    [15, true, 8],
  ])("%i lines: folds %s, shows %i", (n, folds, shown) => {
    const f = foldOf(lines(n));
    expect(f).toMatchObject({ total: n, folds });
    expect(f.head.split("\n")).toHaveLength(shown);
    expect(f.head.startsWith("第1行\n第2行")).toBe(true);
  });
});

describe("quoting", () => {
  it.each([
    ["a short quote", "短句", "好的", "> 短句\n\n好的"],
    ["exactly 80 characters", "字".repeat(80), "嗯", "> " + "字".repeat(80) + "\n\n嗯"],
    ["cut at 80 with an ellipsis", "字".repeat(79) + "ab", "嗯", "> " + "字".repeat(79) + "a…\n\n嗯"],
    ["characters beyond the basic plane count once", "😀".repeat(81), "x", "> " + "😀".repeat(80) + "…\n\nx"],
    ["no quote", null, "只有正文", "只有正文"],
  ])("%s", (_, quote, draft, sent) => {
    expect(quotedText(quote, draft)).toBe(sent);
  });
});

describe("composer keys", () => {
  it.each([
    ["Enter", { key: "Enter", shiftKey: false }, true],
    ["Shift+Enter makes a line", { key: "Enter", shiftKey: true }, false],
    ["Enter while composing", { key: "Enter", shiftKey: false, isComposing: true }, false],
    ["Enter of a composing native event", { key: "Enter", shiftKey: false, nativeEvent: { isComposing: true } }, false],
    ["key code 229 counts as composing", { key: "Enter", shiftKey: false, keyCode: 229 }, false],
    ["another key", { key: "a", shiftKey: false }, false],
  ])("%s", (_, e, sends) => {
    expect(composerSends(e)).toBe(sends);
  });

  it.each([
    ["a typed line break", { inputType: "insertLineBreak", value: "买菜\n" }, true],
    ["an inserted paragraph", { inputType: "insertParagraph", value: "买菜\n" }, true],
    ["a line break while composing", { inputType: "insertLineBreak", isComposing: true, value: "买菜\n" }, false],
    ["a paste ending in a line break", { inputType: "insertFromPaste", value: "买菜\n" }, false],
    ["a drop ending in a line break", { inputType: "insertFromDrop", value: "买菜\n" }, false],
    ["a value ending in a line break", { inputType: "insertText", value: "买菜\n" }, true],
    ["plain typing", { inputType: "insertText", value: "买菜" }, false],
  ])("compact layouts: %s", (_, input, sends) => {
    expect(compactBreakSends(input)).toBe(sends);
  });
});

describe("the counter", () => {
  it.each([
    [3600, null],
    [3601, { text: "3,601 / 4,000", tone: "warn" }],
    [4000, { text: "4,000 / 4,000", tone: "warn" }],
    [4001, { text: "4,001 / 4,000", tone: "danger" }],
  ])("%i characters", (n, shown) => {
    expect(counterOf(n)).toEqual(shown);
  });
});

describe("date chips", () => {
  const now = at("2026-05-10T15:00:00");
  it.each([
    ["2026-05-10T09:05:00", "今天 09:05"],
    ["2026-05-09T23:59:00", "昨天 23:59"],
    ["2026-01-02T08:00:00", "1月2日 08:00"],
    ["2025-12-31T20:30:00", "2025年12月31日 20:30"],
  ])("%s", (t, chip) => {
    expect(dateChip(at(t), now)).toBe(chip);
  });
});

describe("sessions", () => {
  it("the preview is the last finished message without marks", () => {
    const s = session([
      { role: "user", text: "问一下" },
      { text: "- **明天** 有 `会议`\n- 记得[带伞](https://x.example)" },
      { text: "还在写", streaming: true },
    ]);
    expect(sessionPreview(s)).toBe("明天 有 会议 记得带伞");
    expect(sessionPreview(session([{ text: "字".repeat(130) }]))).toHaveLength(120);
  });

  it("the last regenerable reply", () => {
    const done = session([{ role: "user", text: "q" }, { text: "第一段", beforeTools: true }, { text: "答" }]);
    expect(lastRegenerable(done, false)).toBe("m2");
    expect(lastRegenerable(done, true)).toBeNull();
    const progressOnly = session([{ role: "user", text: "q" }, { text: "先查一下", beforeTools: true }]);
    expect(lastRegenerable(progressOnly, false)).toBeNull();
    const stopped = session([{ role: "user", text: "q" }, { text: "先查一下", beforeTools: true, stopped: true }]);
    expect(lastRegenerable(stopped, false)).toBe("m1");
    expect(lastRegenerable(session([{ role: "user", text: "q" }, { text: "x", streaming: true }]), false)).toBeNull();
  });

  it.each([
    ["an untouched empty session", {}, "live", false],
    ["the active empty session", { id: "active" }, "live", true],
    ["an empty session titled by hand", { titleAuto: false }, "live", true],
    ["a session with messages", { messages: [{ id: "1", role: "user", text: "x" }] }, "live", true],
    ["an archived one on the live tab", { archived: true, titleAuto: false }, "live", false],
    ["an archived one on its tab", { archived: true }, "archived", true],
    ["a deleted archived one", { archived: true, deletedAt: "2026-01-01T00:00:00Z" }, "archived", false],
  ] as const)("the drawer lists %s: %s", (_, extra, tab, listed) => {
    const s: ChatSession = { id: "x", title: "", titleAuto: true, messages: [], ...(extra as Partial<ChatSession>) };
    expect(listedInDrawer(s, tab, "active")).toBe(listed);
  });

  it("groups by last update", () => {
    const now = at("2026-05-10T15:00:00");
    const g = (extra: Partial<ChatSession>) => drawerGroup(session([{ text: "x" }], extra), now);
    expect(g({ updatedAt: at("2026-05-10T08:00:00") })).toBe("今天");
    expect(g({ updatedAt: at("2026-05-09T08:00:00") })).toBe("昨天");
    expect(g({ updatedAt: at("2026-02-09T08:00:00") })).toBe("2 月");
    expect(g({ updatedAt: at("2024-11-09T08:00:00") })).toBe("2024 年 11 月");
    expect(g({})).toBe("更早");
    expect(drawerGroup(session([]), now)).toBe("今天");
  });
});

describe("the summary divider", () => {
  const many = (n: number) => session(Array.from({ length: n }, (_, i) => ({ text: "第" + i + "条" })).concat([{ text: "" }]));
  it.each([
    [24, false, 0],
    [25, false, 1],
    [30, false, 6],
    [30, true, 0],
  ])("%i messages with text, cloud %s: %i summarised", (n, cloud, count) => {
    expect(summarisedCount(many(n), cloud)).toBe(count);
  });
});
