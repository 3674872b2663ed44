import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createDesktopPlatform } from "./desktopPlatform";
import { cmds, fakeShell, type FakeShell } from "./fakeShell";
import { mockPlatform, SAY_KEY } from "./mockPlatform";
import { selectPlatform } from "./platform";
import { capabilitiesFor, detectOs, normalizeHotkey } from "./platformTypes";
import { parseToastAction } from "./toastAction";
import { FOCUS_MINI_POS_KEY, isFocusMiniPinned, loadFocusMiniPos, setFocusMiniPinned } from "./windows";

describe("adapter selection and capabilities", () => {
  it("picks the desktop adapter only when the internals object is present", () => {
    expect(selectPlatform(undefined, "").kind).toBe("mock");
    const desktop = selectPlatform(fakeShell(), "");
    expect(desktop.kind).not.toBe("mock");
    expect(desktop.os).toBe("linux");
  });

  const all = (v: boolean) => ({ tray: v, hotkey: v, autostart: v, updater: v, mini: v, localAi: v });
  it.each([
    ["desktop linux", true, "linux", { ...all(true), nativeReminders: false }],
    ["desktop windows", true, "windows", { ...all(true), nativeReminders: false }],
    ["android shell", true, "android", { ...all(false), nativeReminders: true }],
    ["ios shell", true, "ios", { ...all(false), nativeReminders: true }],
    ["browser", false, "unknown", { ...all(false), nativeReminders: false }],
    ["browser on a phone", false, "android", { ...all(false), nativeReminders: false }],
  ])("%s", (_name, desktop, os, expected) => {
    expect(capabilitiesFor(desktop, os)).toEqual(expected);
  });

  it("the browser adapter has every capability off", () => {
    expect(Object.values(mockPlatform.capabilities).every((v) => v === false)).toBe(true);
  });

  it.each([
    ["linux", "Mozilla/5.0 (Linux; Android 14)", "linux"],
    [undefined, "Mozilla/5.0 (Linux; Android 14)", "android"],
    [undefined, "Mozilla/5.0 (iPhone; CPU iPhone OS 17)", "ios"],
    [undefined, "Mozilla/5.0 (iPad; CPU OS 17)", "ios"],
    [undefined, "Mozilla/5.0 (X11; Linux x86_64)", "unknown"],
  ])("os from shell %s and agent %s", (shellOs, ua, expected) => {
    expect(detectOs(shellOs, ua)).toBe(expected);
  });
});

describe("toast-action parsing", () => {
  it.each([
    ["done|abc", { id: "abc", verb: "done" }],
    ["snooze|t-1", { id: "t-1", verb: "snooze" }],
    ["|abc", { id: "abc", verb: "open" }],
    ["open|a|b|c", { id: "a|b|c", verb: "open" }],
    ["done|", null],
    ["done", null],
    ["", null],
    [null, null],
  ])("%j", (payload, expected) => {
    expect(parseToastAction(payload)).toEqual(expected);
  });

  it("reaches the callback from the shell's event", () => {
    const shell = fakeShell();
    const cb = vi.fn();
    createDesktopPlatform(shell).onReminderAction(cb);
    shell.deliver("nysk://toast-action", "postpone|x|y");
    shell.deliver("nysk://toast-action", "done|");
    expect(cb.mock.calls).toEqual([["x|y", "postpone"]]);
  });
});

describe("hotkey", () => {
  it.each([
    ["Ctrl+Alt+Space", "ctrl+alt+space"],
    ["Win+Shift+K", "super+shift+k"],
    ["Alt+Space", "alt+space"],
  ])("%s normalises to %s", (display, expected) => expect(normalizeHotkey(display)).toBe(expected));

  it("falls back to alt+space when the chosen combination is refused", async () => {
    const shell = fakeShell();
    shell.replies.set("plugin:global-shortcut|unregister_all", null);
    shell.replies.set("plugin:global-shortcut|register", (a: unknown) => {
      if ((a as { shortcuts: string[] }).shortcuts[0] !== "alt+space") throw "busy";
      return null;
    });
    await createDesktopPlatform(shell).applyHotkey("Ctrl+Shift+J");
    expect(shell.calls.map((c) => [c.cmd, c.args])).toEqual([
      ["plugin:global-shortcut|unregister_all", undefined],
      ["plugin:global-shortcut|register", { shortcuts: ["ctrl+shift+j"] }],
      ["plugin:global-shortcut|register", { shortcuts: ["alt+space"] }],
    ]);
  });

  it("rejects when even the fallback fails", async () => {
    const shell = fakeShell();
    shell.replies.set("plugin:global-shortcut|unregister_all", null);
    shell.replies.set("plugin:global-shortcut|register", () => {
      throw "refused";
    });
    await expect(createDesktopPlatform(shell).applyHotkey("Ctrl+J")).rejects.toBe("refused");
  });
});

describe("native failures reach the caller", () => {
  it("commands whose body is missing reject with the shell's text", async () => {
    const p = createDesktopPlatform(fakeShell());
    await expect(p.getActiveHotkey()).rejects.toBe("Command get_active_hotkey not found");
    await expect(p.localAi.start()).rejects.toBe("Command local_ai_start not found");
    await expect(p.setMiniPos("center")).rejects.toBe("Command set_mini_pos not found");
  });

  it.each([
    ["scheduleFocusToast", (p: ReturnType<typeof createDesktopPlatform>) => p.scheduleFocusToast({ at: 1, title: "", body: "" }), false],
    ["claimFocusToast", (p: ReturnType<typeof createDesktopPlatform>) => p.claimFocusToast(1), true],
    ["processMemoryMb", (p: ReturnType<typeof createDesktopPlatform>) => p.processMemoryMb(), 0],
    ["checkUpdate", (p: ReturnType<typeof createDesktopPlatform>) => p.checkUpdate(), "unavailable"],
    ["isAutostartEnabled", (p: ReturnType<typeof createDesktopPlatform>) => p.isAutostartEnabled(), undefined],
    ["cancelFocusToast", (p: ReturnType<typeof createDesktopPlatform>) => p.cancelFocusToast(), undefined],
    ["drainNativeActions", (p: ReturnType<typeof createDesktopPlatform>) => p.drainNativeActions(), { actions: [] }],
  ])("%s answers its fallback on error", async (_n, call, expected) => {
    await expect(call(createDesktopPlatform(fakeShell()))).resolves.toEqual(expected);
  });

  it("scheduleFocusToast passes the planned end as atMs", async () => {
    const shell = fakeShell();
    shell.replies.set("schedule_focus_toast", null);
    await expect(createDesktopPlatform(shell).scheduleFocusToast({ at: 42, title: "t", body: "b" })).resolves.toBe(true);
    expect(shell.calls[0].args).toEqual({ atMs: 42, title: "t", body: "b" });
  });
});

describe("checkUpdate", () => {
  it("null is latest; a pair offers an install that restarts", async () => {
    const shell = fakeShell();
    shell.replies.set("check_native_update", null);
    const p = createDesktopPlatform(shell);
    await expect(p.checkUpdate()).resolves.toBe("latest");
    shell.replies.set("check_native_update", ["0.4.0", 7]);
    shell.replies.set("install_native_update", null);
    shell.replies.set("plugin:process|restart", null);
    const r = await p.checkUpdate();
    if (typeof r !== "object") throw new Error("no offer");
    expect(r.version).toBe("0.4.0");
    await r.apply();
    expect(shell.calls.slice(-2)).toEqual([
      { cmd: "install_native_update", args: { rid: 7 } },
      { cmd: "plugin:process|restart", args: undefined },
    ]);
  });

  it("a failed install does not restart", async () => {
    const shell = fakeShell();
    shell.replies.set("check_native_update", ["0.4.0", 7]);
    shell.replies.set("install_native_update", () => {
      throw "签名不对";
    });
    const r = await createDesktopPlatform(shell).checkUpdate();
    if (typeof r !== "object") throw new Error("no offer");
    await expect(r.apply()).rejects.toBe("签名不对");
    expect(cmds(shell)).not.toContain("plugin:process|restart");
  });
});

describe("notifyReminder", () => {
  const reminder = { id: "e1", kind: "event", title: "", body: "开会" };
  let shell: FakeShell;
  beforeEach(() => {
    shell = fakeShell();
    shell.replies.set("plugin:notification|is_permission_granted", false);
    shell.replies.set("plugin:notification|notify", null);
  });

  it("denied permission shows nothing", async () => {
    shell.replies.set("plugin:notification|request_permission", "denied");
    shell.replies.set("notify_reminder_native", null);
    await createDesktopPlatform(shell).notifyReminder(reminder);
    expect(cmds(shell)).toEqual(["plugin:notification|is_permission_granted", "plugin:notification|request_permission"]);
  });

  it("an empty title becomes the product name with 提醒; intrusive defaults to false", async () => {
    shell.replies.set("plugin:notification|request_permission", "granted");
    shell.replies.set("notify_reminder_native", null);
    await createDesktopPlatform(shell).notifyReminder(reminder);
    expect(shell.calls.at(-1)).toEqual({
      cmd: "notify_reminder_native",
      args: { id: "e1", kind: "event", title: "栖禾提醒", body: "开会", intrusive: false },
    });
  });

  it("falls back to a plain notification carrying the id", async () => {
    shell.replies.set("plugin:notification|is_permission_granted", true);
    vi.spyOn(console, "warn").mockImplementation(() => {});
    await createDesktopPlatform(shell).notifyReminder({ ...reminder, title: "站会", intrusive: true });
    expect(shell.calls.at(-1)).toEqual({
      cmd: "plugin:notification|notify",
      args: { title: "站会", body: "开会", extra: { id: "e1" } },
    });
  });
});

describe("events between windows", () => {
  it("undo-create passes replacedBy only when set and ignores payloads without id", () => {
    const shell = fakeShell();
    const p = createDesktopPlatform(shell);
    const cb = vi.fn();
    p.onUndoCreateFromMini(cb);
    shell.deliver("nysk://undo-create", { kind: "todo", id: "t1" });
    shell.deliver("nysk://undo-create", { kind: "todo", id: "t2", replacedBy: "t3" });
    shell.deliver("nysk://undo-create", { kind: "todo", replacedBy: 5 });
    expect(cb.mock.calls).toEqual([
      ["todo", "t1", {}],
      ["todo", "t2", { replacedBy: "t3" }],
    ]);
  });

  it("only the eight focus-window commands pass", () => {
    const shell = fakeShell();
    const cb = vi.fn();
    createDesktopPlatform(shell).onFocusMiniCmd!(cb);
    for (const c of ["hello", "stop", "undo-stop", "explode", "START", 3]) shell.deliver("nysk://focus-mini-cmd", c);
    expect(cb.mock.calls.flat()).toEqual(["hello", "stop", "undo-stop"]);
  });

  it("sayInMain emits, shows main and hides the mini bar, in that order", async () => {
    const shell = fakeShell("mini");
    for (const c of ["show", "unminimize", "set_focus", "hide"]) shell.replies.set("plugin:window|" + c, null);
    await createDesktopPlatform(shell).sayInMain("明天开会");
    expect(shell.emitted).toEqual([{ event: "nysk://say", payload: "明天开会" }]);
    expect(shell.calls.map((c) => [c.cmd, c.args])).toEqual([
      ["plugin:window|show", { label: "main" }],
      ["plugin:window|unminimize", { label: "main" }],
      ["plugin:window|set_focus", { label: "main" }],
      ["plugin:window|hide", { label: "mini" }],
    ]);
  });

  it("unsubscribing stops delivery", () => {
    const shell = fakeShell();
    const cb = vi.fn();
    const off = createDesktopPlatform(shell).onOpenSettings(cb);
    off();
    shell.deliver("nysk://open-settings");
    expect(cb).not.toHaveBeenCalled();
    expect(shell.listenerCount("nysk://open-settings")).toBe(0);
  });
});

describe("focus window position tracking", () => {
  afterEach(() => vi.useRealTimers());

  it("saves 400 ms after the last move; the stop function cancels a pending save", () => {
    vi.useFakeTimers();
    const shell = fakeShell("focus");
    const p = createDesktopPlatform(shell);
    const stop = p.trackFocusMiniPosition!();
    shell.deliver("window:moved", { x: 10.4, y: 20.6 });
    vi.advanceTimersByTime(300);
    shell.deliver("window:moved", { x: 30.2, y: 40.7 });
    vi.advanceTimersByTime(399);
    expect(localStorage.getItem(FOCUS_MINI_POS_KEY)).toBeNull();
    vi.advanceTimersByTime(1);
    expect(loadFocusMiniPos()).toEqual({ x: 30, y: 41 });
    shell.deliver("window:moved", { x: 1, y: 1 });
    stop();
    vi.advanceTimersByTime(1000);
    expect(loadFocusMiniPos()).toEqual({ x: 30, y: 41 });
  });
});

describe("focus window local storage", () => {
  it.each([
    ["{\"x\":1,\"y\":2}", { x: 1, y: 2 }],
    ["not json", null],
    ["{\"x\":1}", null],
    ["{\"x\":\"1\",\"y\":2}", null],
    ["null", null],
    ["{\"x\":1e999,\"y\":2}", null],
  ])("saved place %s", (raw, expected) => {
    localStorage.setItem(FOCUS_MINI_POS_KEY, raw);
    expect(loadFocusMiniPos()).toEqual(expected);
  });

  it("pinned unless stored as 0", () => {
    expect(isFocusMiniPinned()).toBe(true);
    setFocusMiniPinned(false);
    expect(isFocusMiniPinned()).toBe(false);
    localStorage.setItem("nysk:focusMiniPinned", "whatever");
    expect(isFocusMiniPinned()).toBe(true);
  });
});

describe("browser adapter", () => {
  it("has no offline engine and no focus window", async () => {
    await expect(mockPlatform.localAi.start()).rejects.toThrow("浏览器模式没有离线引擎");
    expect(mockPlatform.showFocusMini).toBeUndefined();
    expect(mockPlatform.onFocusMiniCmd).toBeUndefined();
    await expect(mockPlatform.checkUpdate()).resolves.toBe("unavailable");
  });

  it("hands text from the mini bar over through session storage, once, on the next tick", async () => {
    sessionStorage.setItem(SAY_KEY, "买牛奶");
    const cb = vi.fn();
    mockPlatform.onSayFromMini(cb);
    expect(cb).not.toHaveBeenCalled();
    expect(sessionStorage.getItem(SAY_KEY)).toBeNull();
    await new Promise((r) => setTimeout(r, 0));
    expect(cb).toHaveBeenCalledWith("买牛奶");
    const again = vi.fn();
    mockPlatform.onSayFromMini(again);
    await new Promise((r) => setTimeout(r, 0));
    expect(again).not.toHaveBeenCalled();
  });
});
