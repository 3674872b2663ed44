import { act, cleanup, render } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { appPorts, appViews, type AppPorts } from "./appPorts";
import type { GateInput } from "./gate";
import { AppRoot, followOnline, loadStores, wireMainWindow } from "./AppRoot";
import { createDesktopPlatform } from "./desktopPlatform";
import { fakeShell, type FakeShell } from "./fakeShell";
import { recordLaunch, startMemoryProbe, START_STEPS, STORE_LOADERS } from "./storeLoaders";

const saved: AppPorts = { ...appPorts };
afterEach(() => {
  for (const k of Object.keys(appPorts) as Array<keyof AppPorts>) delete appPorts[k];
  Object.assign(appPorts, saved);
  cleanup();
  vi.useRealTimers();
});

describe("store loading", () => {
  afterEach(() => STORE_LOADERS.splice(0));

  it("loads the window's stores at once; a failed load does not stop the others", async () => {
    const started: string[] = [];
    const gate: Array<() => void> = [];
    const loader = (name: string, windows: "both" | "main", fail = false) => ({
      name,
      windows,
      load: () => {
        started.push(name);
        return new Promise<void>((res, rej) => gate.push(() => (fail ? rej(new Error(name)) : res())));
      },
    });
    STORE_LOADERS.push(loader("prefs", "both", true), loader("schedule", "both"), loader("chats", "main"));
    vi.spyOn(console, "error").mockImplementation(() => {});
    const mini = loadStores("mini");
    expect(started).toEqual(["prefs", "schedule"]);
    let done = false;
    void mini.then(() => (done = true));
    gate[0]();
    await Promise.resolve();
    expect(done).toBe(false);
    gate[1]();
    await mini;
    expect(done).toBe(true);
    started.length = 0;
    void loadStores("main");
    expect(started).toEqual(["prefs", "schedule", "chats"]);
  });

  it("with no store loaders the main view still mounts", async () => {
    const { findByTestId } = render(<AppRoot kind="main" adapter={createDesktopPlatform(fakeShell())} />);
    expect(await findByTestId("main-root")).toBeTruthy();
    expect(await findByTestId("toaster")).toBeTruthy();
  });
});

describe("launch and memory probes", () => {
  it("records the launch time in whole milliseconds", () => {
    const track = vi.fn();
    appPorts.track = track;
    recordLaunch(1234.6);
    expect(track).toHaveBeenCalledWith("perf_launch", { cold_ms: 1235 });
    expect(START_STEPS.map((s) => s.name)).toEqual(["perf_launch", "memory probe"]);
  });

  it("probes after 60 s and then every 10 minutes; an answer of 0 records nothing", async () => {
    vi.useFakeTimers();
    const track = vi.fn();
    appPorts.track = track;
    const answers = [0, 180, 0, 200];
    const probe = vi.fn(async () => answers.shift() ?? 0);
    const stop = startMemoryProbe(probe);
    await vi.advanceTimersByTimeAsync(59_999);
    expect(probe).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1);
    expect(track).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(600_000);
    expect(track).toHaveBeenLastCalledWith("perf_memory", { mb: 180 });
    await vi.advanceTimersByTimeAsync(600_000);
    expect(track).toHaveBeenCalledTimes(1);
    stop();
    await vi.advanceTimersByTimeAsync(600_000);
    expect(probe).toHaveBeenCalledTimes(3);
  });
});

describe("main window wiring", () => {
  let shell: FakeShell;
  let off: () => void;
  let gateVisible = false;
  beforeEach(() => {
    shell = fakeShell("main");
    gateVisible = false;
    off = wireMainWindow(createDesktopPlatform(shell), () => gateVisible);
  });
  afterEach(() => off());

  const chat = (routing: Partial<ReturnType<NonNullable<AppPorts["chatRouting"]>>>) => {
    const calls: string[] = [];
    appPorts.setView = (v) => calls.push("view:" + v);
    appPorts.setDraft = (t) => calls.push("draft:" + t);
    appPorts.send = (t) => calls.push("send:" + t);
    appPorts.chatRouting = () => ({ cloudEnabled: false, authed: false, localReady: false, ...routing });
    return calls;
  };

  it.each([
    ["signed in: sent", {}, false, ["view:today", "send:明天开会"]],
    ["sign-in screen up: draft", {}, true, ["view:today", "draft:明天开会"]],
    ["cloud on, signed out, no local model: draft", { cloudEnabled: true }, false, ["view:today", "draft:明天开会"]],
    ["cloud on, signed out, local model ready: sent", { cloudEnabled: true, localReady: true }, false, ["view:today", "send:明天开会"]],
  ])("text from the mini bar, %s", (_n, routing, visible, expected) => {
    const calls = chat(routing);
    gateVisible = visible;
    shell.deliver("nysk://say", "  明天开会 ");
    shell.deliver("nysk://say", "   ");
    expect(calls).toEqual(expected);
  });

  it("answers add-draft through the schedule store, and fails plainly without one", async () => {
    appPorts.addDraft = (draft) => "id-" + (draft as { title: string }).title;
    shell.deliver("nysk://add-draft", { reqId: "req-1-aaaaaa", draft: { title: "x" }, source: "mini" });
    delete appPorts.addDraft;
    shell.deliver("nysk://add-draft", { reqId: "req-2-bbbbbb", draft: {}, source: "mini" });
    await Promise.resolve();
    expect(shell.emitted.map((e) => e.payload)).toEqual([
      { reqId: "req-1-aaaaaa", id: "id-x" },
      { reqId: "req-2-bbbbbb", error: "MINI_ADD_FAILED" },
    ]);
  });

  it("routes undo-create, open-settings and quit-requested to their stores", () => {
    const calls: unknown[] = [];
    appPorts.undoCreateFromMini = (...a) => calls.push(["undo", ...a]);
    appPorts.setView = (v) => calls.push(["view", v]);
    appPorts.stopFocus = () => calls.push(["stop"]);
    shell.deliver("nysk://undo-create", { kind: "event", id: "e1" });
    shell.deliver("nysk://open-settings");
    shell.deliver("nysk://quit-requested");
    expect(calls).toEqual([["undo", "event", "e1", {}], ["view", "settings"], ["stop"]]);
  });

  it("Ctrl+N opens a new chat session on the today view; other keys pass", () => {
    const calls: string[] = [];
    appPorts.newSession = () => calls.push("new");
    appPorts.setView = (v) => calls.push(v);
    const n = new KeyboardEvent("keydown", { key: "N", ctrlKey: true, cancelable: true });
    window.dispatchEvent(n);
    window.dispatchEvent(new KeyboardEvent("keydown", { key: "n", cancelable: true }));
    window.dispatchEvent(new KeyboardEvent("keydown", { key: "m", ctrlKey: true, cancelable: true }));
    expect(n.defaultPrevented).toBe(true);
    expect(calls).toEqual(["new", "today"]);
  });

  it("removes every listener on unmount", () => {
    off();
    for (const e of ["nysk://say", "nysk://add-draft", "nysk://undo-create", "nysk://open-settings", "nysk://quit-requested"]) {
      expect(shell.listenerCount(e)).toBe(0);
    }
    off = () => {};
  });
});

describe("mini bar and online state", () => {
  it("the mini bar takes no Ctrl+N and no main-window events", async () => {
    const shell = fakeShell("mini");
    const newSession = vi.fn();
    appPorts.newSession = newSession;
    const { findByTestId } = render(<AppRoot kind="mini" adapter={createDesktopPlatform(shell)} />);
    await findByTestId("mini-root");
    window.dispatchEvent(new KeyboardEvent("keydown", { key: "n", ctrlKey: true }));
    expect(newSession).not.toHaveBeenCalled();
    expect(shell.listenerCount("nysk://add-draft")).toBe(0);
  });

  it("sets offline to the opposite of the browser's flag, at start and on change", () => {
    const offline = vi.fn();
    appPorts.setOffline = offline;
    const onLine = vi.spyOn(navigator, "onLine", "get").mockReturnValue(false);
    const stop = followOnline();
    onLine.mockReturnValue(true);
    act(() => void window.dispatchEvent(new Event("online")));
    stop();
    window.dispatchEvent(new Event("offline"));
    expect(offline.mock.calls).toEqual([[true], [false]]);
  });
});

describe("entry gate rendering", () => {
  const input: GateInput = {
    prefsHydrated: true,
    everEntered: false,
    everLoggedIn: false,
    zeroBannerClosed: false,
    inviteClosed: false,
    enabled: true,
    authed: false,
    anyAvailable: true,
    methodsState: "ok",
    showLogin: false,
  };
  afterEach(() => {
    delete appViews.SignIn;
    delete appViews.DesktopShell;
  });

  it.each([
    ["forced sign-in", input, "signin:forced", 0],
    ["asked-for sign-in", { ...input, anyAvailable: false, showLogin: true }, "signin:optional", 1],
    ["let in", { ...input, authed: true }, "shell:false", 1],
    ["undecided", { ...input, methodsState: "loading" as const }, "shell:false", 0],
  ])("%s", async (_n, gate, shown, entered) => {
    const markEntered = vi.fn();
    appPorts.useGateInput = () => gate;
    appPorts.markEntered = markEntered;
    appViews.SignIn = ({ forced }) => <p data-testid="view">{forced ? "signin:forced" : "signin:optional"}</p>;
    appViews.DesktopShell = ({ gateVisible }) => <p data-testid="view">{"shell:" + gateVisible}</p>;
    const { findByTestId, queryByTestId } = render(<AppRoot kind="main" adapter={createDesktopPlatform(fakeShell())} />);
    expect((await findByTestId("view")).textContent).toBe(shown);
    expect(queryByTestId("toaster") !== null).toBe(shown.startsWith("signin"));
    expect(markEntered).toHaveBeenCalledTimes(entered);
  });
});
