import { describe, expect, it, vi } from "vitest";
import { applyHotkey, type ShortcutService } from "./hotkey";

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
