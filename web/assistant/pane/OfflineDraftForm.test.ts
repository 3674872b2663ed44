import { describe, expect, it } from "vitest";
import { offlineExplanation, offlineSave } from "./OfflineDraftForm";

const NOW = new Date("2026-05-10T08:00:00Z");
const AT = "2026-05-11T07:00:00.000Z";

describe("the offline draft form", () => {
  it.each([
    ["a to-do due then", "todo", { kind: "todo", title: "交房租", dueAt: AT }],
    ["an event of one hour", "event", { kind: "event", title: "交房租", startAt: AT, endAt: "2026-05-11T08:00:00.000Z" }],
    ["a reminder is an event too", "reminder", { kind: "event", title: "交房租", startAt: AT, endAt: "2026-05-11T08:00:00.000Z" }],
  ] as const)("saves %s", (_, kind, draft) => {
    const saved = offlineSave({ kind, title: " 交房租 ", at: AT }, {}, "s7", NOW);
    expect(saved.draft).toEqual(draft);
    expect(saved.source).toEqual({ kind: "chat", text: "交房租", at: NOW.toISOString(), sessionId: "s7" });
  });

  it("a blank title saves as 未命名", () => {
    expect(offlineSave({ kind: "todo", title: "  ", at: AT }, {}, "s1", NOW).draft.title).toBe("未命名");
  });

  it("a private message's item stays private with its session", () => {
    const { source } = offlineSave({ kind: "event", title: "看病", at: AT }, { private: true }, "s9", NOW);
    expect(source).toMatchObject({ kind: "chat", private: true, sessionId: "s9" });
  });

  it("says whether the time was a guess", () => {
    const at = new Date(2026, 4, 11, 15, 0).toISOString();
    expect(offlineExplanation(at, true)).toBe("「5月11日」认得,几点是猜的 —— 看一眼时间,再点是日程还是待办。");
    expect(offlineExplanation(at, false)).toBe("「5月11日 15:00」认得,是日程还是待办得你点一下。");
  });
});
