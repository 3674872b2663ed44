import { describe, expect, it, vi } from "vitest";
import { applyHotkey, comboFromKeyPress, keyPressMatches, type KeyPress, type ShortcutService } from "./hotkey";

function service(failing: string[] = []): ShortcutService & { log: string[]; held: Set<string> } {
  const log: string[] = [];
  const held = new Set<string>();
  return {
    log,
    held,
    async register(c) {
      log.push("register " + c);
      if (failing.includes(c)) throw new Error("taken");
      held.add(c);
    },
    async unregister(c) {
      log.push("unregister " + c);
      held.delete(c);
    },
  };
}

describe("applyHotkey", () => {
  it("registers the new combination before dropping the working one", async () => {
    const svc = service();
    svc.held.add("alt+space");
    expect(await applyHotkey("Ctrl+Alt+K", "Alt+Space", svc)).toEqual({ registered: "ctrl+alt+k", ok: true });
    expect(svc.log).toEqual(["register ctrl+alt+k", "unregister alt+space"]);
    expect([...svc.held]).toEqual(["ctrl+alt+k"]);
  });

  it("keeps the working combination when the new one fails", async () => {
    vi.spyOn(console, "warn").mockImplementation(() => {});
    const svc = service(["win+q", "super+q"]);
    svc.held.add("ctrl+alt+space");
    expect(await applyHotkey("Win+Q", "Ctrl+Alt+Space", svc)).toEqual({ registered: "ctrl+alt+space", ok: false });
    expect(svc.log).toEqual(["register super+q"]);
    expect([...svc.held]).toEqual(["ctrl+alt+space"]);
  });

  it("falls back to alt+space only when nothing works yet; the same combination is left alone", async () => {
    vi.spyOn(console, "warn").mockImplementation(() => {});
    const none = service(["ctrl+q"]);
    expect(await applyHotkey("Ctrl+Q", null, none)).toEqual({ registered: "alt+space", ok: false });
    const same = service();
    expect(await applyHotkey("Alt+Space", "alt+space", same)).toEqual({ registered: "alt+space", ok: true });
    expect(same.log).toEqual([]);
  });
});

describe("key presses and combinations", () => {
  const press = (key: string, mods: Partial<KeyPress> = {}, code?: string): KeyPress => ({
    key,
    code,
    ctrlKey: false,
    altKey: false,
    shiftKey: false,
    metaKey: false,
    ...mods,
  });

  it.each([
    [press("k", { ctrlKey: true, shiftKey: true }), "Ctrl+Shift+K"],
    [press(" ", { altKey: true, ctrlKey: true }), "Ctrl+Alt+Space"],
    [press("F2", { metaKey: true }), "Win+F2"],
    [press("Shift", { shiftKey: true }), null],
    [press("Control", { ctrlKey: true }), null],
    [press("k"), null],
  ])("records %j as %j", (e, combo) => expect(comboFromKeyPress(e)).toBe(combo));

  it.each([
    ["Alt+Space", press(" ", { altKey: true }, "Space"), true],
    ["Alt+Space", press("Alt", { altKey: true }, "AltLeft"), false],
    ["Alt+Space", press(" ", { altKey: true, shiftKey: true }, "Space"), false],
    ["Alt+Space", press(" ", {}, "Space"), false],
    ["Ctrl+Alt+Space", press(" ", { altKey: true, ctrlKey: true }, "Space"), true],
    ["Ctrl+K", press("Control", { ctrlKey: true }, "ControlLeft"), false],
    ["Ctrl+K", press("k", { ctrlKey: true }, "KeyK"), true],
    ["Win+K", press("k", {}, "KeyK"), false],
    ["Win+K", press("k", { metaKey: true }, "KeyK"), true],
    ["Ctrl+Shift+K", press("K", { ctrlKey: true, shiftKey: true }, "KeyK"), true],
    ["Ctrl+Shift+1", press("!", { ctrlKey: true, shiftKey: true }, "Digit1"), true],
    ["Alt", press("Alt", { altKey: true }), false],
  ])("%s matches %j: %s", (combo, e, ok) => expect(keyPressMatches(combo, e)).toBe(ok));
});
