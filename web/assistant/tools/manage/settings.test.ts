// @vitest-environment node
import { beforeEach, describe, expect, it, vi } from "vitest";
import { useApp } from "../../../data/prefs";
import { PERSIST_FAILED, stripData } from "./kit";
import { manageKit } from "./testKit";

beforeEach(() => {
  vi.spyOn(console, "warn").mockImplementation(() => {});
});

describe("the executor's shared checks", () => {
  it("refuses a stopped call, a blank title and an unknown target before touching anything", async () => {
    const kit = await manageKit();
    const stopped = new AbortController();
    stopped.abort();
    const cases: [Record<string, unknown>, AbortSignal | undefined, string][] = [
      [{ target: "settings", action: "update", key: "nickname", value: "阿禾" }, stopped.signal, "已停止，这次没有执行"],
      [{ target: "conversation", action: "create", title: "  " }, undefined, "名称不能为空，这次没有修改"],
      [{ target: "calendar", action: "query" }, undefined, "不支持这类对象，这次没有修改"],
    ];
    for (const [params, signal, message] of cases) expect(await kit.run(params, false, signal)).toEqual({ ok: false, message });
    expect(useApp.getState().nickname).toBe("");
    expect(kit.chat.getState().sessions.filter((s) => s.title === "  ")).toHaveLength(0);
  });

  it("answers the persist failure and logs it when the save fails, leaving the change on screen", async () => {
    const kit = await manageKit();
    kit.failSave("prefs");
    const answer = await kit.run({ target: "settings", action: "update", key: "nickname", value: "阿禾" });
    expect(answer).toEqual({ ok: false, message: PERSIST_FAILED });
    expect(useApp.getState().nickname).toBe("阿禾");
    expect(kit.failures).toEqual([{ place: "manage:persist", message: "磁盘写不进去" }]);
  });

  it("strips source and activity from objects at any depth, leaving other values alone", () => {
    const data = {
      source: { kind: "chat" },
      list: [{ id: "a", activity: [1], deep: { source: 1, keep: [{ activity: 2, x: 3 }] } }, "activity"],
      n: null,
    };
    expect(stripData(data)).toEqual({ list: [{ id: "a", deep: { keep: [{ x: 3 }] } }, "activity"], n: null });
  });
});

describe("settings", () => {
  it("lists the keys in order with their rules, leaving out those whose capability is missing", async () => {
    const kit = await manageKit({ caps: { autostart: true, hotkey: true, mini: false } });
    const answer = await kit.run({ target: "settings", action: "query" });
    if (!answer.ok) throw new Error(answer.message);
    const data = answer.data as { values: Record<string, unknown>; allowed: Record<string, unknown> };
    expect(Object.keys(data.values)).toEqual([
      "nickname", "appearance", "replyLang", "weekStart", "startView", "focusOnDue",
      "focusAutoNext", "devVerbose", "thinkingEnabled", "autostart", "hotkey",
    ]);
    expect(data.allowed.weekStart).toEqual({ enum: [0, 1] });
    expect(data.allowed.nickname).toEqual({ type: "string", maxLength: 12 });
    expect(answer.items?.[0]).toEqual({ id: "nickname", title: "称呼:(空)" });
    expect(answer).toMatchObject({ kind: "settings", action: "query", title: "通用设置" });
    const refused = await kit.run({ target: "settings", action: "update", key: "miniPos", value: "center" });
    expect(refused).toEqual({ ok: false, message: "这台设备上没有这一项设置" });
  });

  const updates: [string, unknown, string | { from: string; to: string }][] = [
    ["hotkey", "Ctrl+Ctrl+K", "设置值不在允许范围内，这次没有修改"],
    ["hotkey", "K", "设置值不在允许范围内，这次没有修改"],
    ["hotkey", "Ctrl+Alt+F25", "设置值不在允许范围内，这次没有修改"],
    ["hotkey", "Ctrl+Alt+F13", { from: "Alt+Space", to: "Ctrl+Alt+F13" }],
    ["appearance", "dark", { from: "浅色", to: "深色" }],
    ["appearance", "sepia", "设置值不在允许范围内，这次没有修改"],
    ["weekStart", 0, { from: "周一", to: "周日" }],
    ["nickname", "一二三四五六七八九十一二三", "设置值不在允许范围内，这次没有修改"],
    ["privacyMode", true, "这项设置不能在对话中修改，请先查询可修改的设置"],
  ];
  for (const [key, value, want] of updates)
    it("update " + key + " = " + JSON.stringify(value), async () => {
      const kit = await manageKit();
      const before = (useApp.getState() as unknown as Record<string, unknown>)[key];
      const answer = await kit.run({ target: "settings", action: "update", key, value });
      const now = (useApp.getState() as unknown as Record<string, unknown>)[key];
      if (typeof want === "string") {
        expect(answer).toEqual({ ok: false, message: want });
        expect(now).toEqual(before);
        return;
      }
      expect(answer).toMatchObject({
        ok: true,
        kind: "settings",
        action: "update",
        data: { [key]: value },
        changes: [{ from: want.from, to: want.to }],
        undo: { kind: "settings", id: key, op: "patch", patch: { [key]: before } },
      });
      expect(now).toEqual(value);
      expect(kit.saved).toEqual(["prefs"]);
      expect((await kit.repo.get("prefs")) as Record<string, unknown>).toMatchObject({ [key]: value });
    });

  it("refuses other actions with the not-changeable sentence", async () => {
    const kit = await manageKit();
    expect(await kit.run({ target: "settings", action: "delete", key: "nickname" })).toEqual({
      ok: false,
      message: "这项设置不能在对话中修改，请先查询可修改的设置",
    });
  });
});

describe("reminder rules", () => {
  it("pauses 60 minutes by default, refuses 0, resumes once, and lists the pause first", async () => {
    const kit = await manageKit();
    expect(await kit.run({ target: "reminderRules", action: "pause", value: 0 })).toEqual({
      ok: false,
      message: "暂停时长须在 1–1440 分钟之间",
    });
    expect(await kit.run({ target: "reminderRules", action: "resume" })).toEqual({ ok: false, message: "提醒现在没有暂停" });
    const t0 = Date.now();
    const paused = await kit.run({ target: "reminderRules", action: "pause" });
    const until = kit.reminders.getState().pausedUntil;
    expect(until - t0).toBeGreaterThanOrEqual(60 * 60_000);
    expect(until - t0).toBeLessThan(61 * 60_000);
    expect(paused).toMatchObject({
      kind: "reminder",
      action: "update",
      changes: [{ field: "提醒", from: "照常" }],
      undo: { kind: "care", id: "pause", op: "patch", patch: { pausedUntil: 0 } },
    });
    expect(kit.saved).toEqual(["reminderPause"]);
    const query = await kit.run({ target: "reminderRules", action: "query" });
    if (!query.ok) throw new Error(query.message);
    expect((query.items?.[0] as { title: string }).title).toMatch(/^提醒暂停中,\d\d:\d\d 恢复$/);
    expect((query.data as { pausedUntil: string }).pausedUntil).toBe(new Date(until).toISOString());
    const resumed = await kit.run({ target: "reminderRules", action: "resume" });
    expect(resumed).toMatchObject({ title: "提醒恢复了", data: { pausedUntil: null }, undo: { patch: { pausedUntil: until } } });
  });

  it("changes one rule within its table and shows it in words", async () => {
    const kit = await manageKit();
    const cases: [string, unknown, string | [string, string]][] = [
      ["defaultRemindMin", 0, ["提前 15 分钟", "准时"]],
      ["defaultRemindMin", 20, "设置值不在允许范围内，这次没有修改"],
      ["briefTime", "24:00", "设置值不在允许范围内，这次没有修改"],
      ["briefTime", "06:45", ["07:30", "06:45"]],
      ["water", false, ["开", "关"]],
    ];
    for (const [key, value, want] of cases) {
      const answer = await kit.run({ target: "reminderRules", action: "update", key, value });
      if (typeof want === "string") expect(answer).toEqual({ ok: false, message: want });
      else {
        expect(answer).toMatchObject({ kind: "reminder", changes: [{ from: want[0], to: want[1] }], undo: { kind: "care", id: key } });
        expect((kit.reminders.getState().care as unknown as Record<string, unknown>)[key]).toBe(value);
      }
    }
  });
});
