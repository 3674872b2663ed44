import { act, cleanup, render } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { MemoryRepo } from "../data/memoryRepo";
import { prefsSubsystem } from "../data/wiring";
import { setFocusPorts } from "../focus/ports";
import { useFocus } from "../focus/focusStore";
import { freshFocus, freshFocusPorts } from "../focus/testing";
import { focusSubsystem } from "../focus/wiring";
import { setPlannerPorts } from "../planner/ports";
import { useSchedule } from "../planner/scheduleStore";
import { freshPlannerPorts, freshSchedule } from "../planner/testing";
import { scheduleSubsystem } from "../planner/wiring";
import { subsystemsFor } from "../subsystems";
import type { GateInput } from "./gate";
import { AppRoot, followOnline, wireNewChatKey, wireSayFromMini, type ChatHandOver } from "./AppRoot";
import { createDesktopPlatform } from "./desktopPlatform";
import { fakeShell, type FakeShell } from "./fakeShell";
import { useNav } from "./navigation";
import { recordLaunch, startMemoryProbe } from "./probes";
import { loadAll, wireAll, type Subsystem } from "./subsystem";

afterEach(() => {
  cleanup();
  vi.useRealTimers();
  vi.restoreAllMocks();
});

describe("store loading", () => {
  it("loads the window's stores at once; a failed load does not stop the others", async () => {
    const started: string[] = [];
    const gate: Array<() => void> = [];
    const record = (name: string, windows: Subsystem["windows"], fail = false): Subsystem => ({
      name,
      windows,
      load: () => {
        started.push(name);
        return new Promise<void>((res, rej) => gate.push(() => (fail ? rej(new Error(name)) : res())));
      },
    });
    const list = [
      record("prefs", ["main", "mini"], true),
      record("schedule", ["main", "mini"]),
      record("chats", ["main"]),
    ];
    vi.spyOn(console, "error").mockImplementation(() => {});
    const mini = loadAll(list, "mini");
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
    void loadAll(list, "main");
    expect(started).toEqual(["prefs", "schedule", "chats"]);
  });

  it("with no subsystems the main view still mounts", async () => {
    const { findByTestId } = render(
      <AppRoot kind="main" subsystems={[]} adapter={createDesktopPlatform(fakeShell())} />,
    );
    expect(await findByTestId("main-root")).toBeTruthy();
    expect(await findByTestId("toaster")).toBeTruthy();
  });

  it("until the shell is built, the main window shows the current view's page", async () => {
    useNav.setState({ view: "today" });
    const page: Subsystem = { name: "page", windows: ["main"], views: { pages: { today: { component: () => <p>today page</p> } } } };
    const { findByText, queryByText } = render(<AppRoot kind="main" subsystems={[page]} adapter={createDesktopPlatform(fakeShell())} />);
    expect(await findByText("today page")).toBeTruthy();
    act(() => useNav.setState({ view: "focus" }));
    expect(queryByText("today page")).toBeNull();
  });

  it.each([
    ["main", "load", ["prefs", "schedule", "goals", "assistant", "focus", "attachments", "account"]],
    ["mini", "load", ["prefs", "schedule", "account"]],
    ["main", "start", ["reminders", "attachments", "launch", "account", "sync"]],
    ["mini", "start", ["account"]],
  ] as const)("the %s window's %s steps, in order", async (kind, step, names) => {
    expect(
      (await subsystemsFor(kind))
        .filter((s) => s[step])
        .map((s) => s.name),
    ).toEqual(names);
  });
});

describe("launch and memory probes", () => {
  it("records the launch time in whole milliseconds", () => {
    const track = vi.fn();
    recordLaunch(track, 1234.6);
    expect(track).toHaveBeenCalledWith("perf_launch", { cold_ms: 1235 });
  });

  it("probes after 60 s and then every 10 minutes; an answer of 0 records nothing", async () => {
    vi.useFakeTimers();
    const track = vi.fn();
    const answers = [0, 180, 0, 200];
    const probe = vi.fn(async () => answers.shift() ?? 0);
    const stop = startMemoryProbe(track, probe);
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
  let off: () => void = () => {};
  beforeEach(() => {
    shell = fakeShell("main");
  });
  afterEach(() => {
    off();
    off = () => {};
  });

  const chat = (routing: Partial<ReturnType<ChatHandOver["routing"]>>) => {
    const calls: string[] = [];
    const target: ChatHandOver = {
      setView: (v) => void calls.push("view:" + v),
      setDraft: (t) => void calls.push("draft:" + t),
      send: (t) => calls.push("send:" + t),
      routing: () => ({ cloudEnabled: false, authed: false, localReady: false, ...routing }),
    };
    return { calls, target };
  };

  it.each([
    ["signed in: sent", {}, false, ["view:today", "send:明天开会"]],
    ["sign-in screen up: draft", {}, true, ["view:today", "draft:明天开会"]],
    ["cloud on, signed out, no local model: draft", { cloudEnabled: true }, false, ["view:today", "draft:明天开会"]],
    [
      "cloud on, signed out, local model ready: sent",
      { cloudEnabled: true, localReady: true },
      false,
      ["view:today", "send:明天开会"],
    ],
  ])("text from the mini bar, %s", (_n, routing, visible, expected) => {
    const { calls, target } = chat(routing);
    off = wireSayFromMini(createDesktopPlatform(shell), () => visible, target);
    shell.deliver("nysk://say", "  明天开会 ");
    shell.deliver("nysk://say", "   ");
    expect(calls).toEqual(expected);
  });

  describe("add-draft from the mini bar", () => {
    let repo: MemoryRepo;
    beforeEach(() => {
      freshPlannerPorts();
      freshSchedule();
      repo = new MemoryRepo({ events: [], todos: [], trash: [], slots: [] });
      setPlannerPorts({ getRepo: async () => repo, windowKind: () => "main" });
      off = scheduleSubsystem.wire!({ platform: createDesktopPlatform(shell), gateVisible: () => false });
    });
    afterEach(() => {
      freshPlannerPorts();
      freshSchedule();
    });

    it("answers with the item the schedule store created", async () => {
      await useSchedule.getState().hydrate();
      shell.deliver("nysk://add-draft", {
        reqId: "req-1-aaaaaa",
        draft: { kind: "todo", title: "买牛奶" },
        source: { kind: "mini" },
      });
      await Promise.resolve();
      const todo = useSchedule.getState().todos[0];
      expect(todo).toMatchObject({ title: "买牛奶", source: { kind: "mini" } });
      expect(shell.emitted.map((e) => e.payload)).toEqual([{ reqId: "req-1-aaaaaa", id: todo.id }]);
    });

    it.each([
      ["before the schedule has loaded", false, { kind: "todo", title: "x" }],
      ["a draft without a title", true, { kind: "todo", title: "  " }],
      ["a draft of another kind", true, { kind: "memory", title: "x" }],
      ["no draft at all", true, null],
    ])("fails plainly %s", async (_n, loaded, draft) => {
      if (loaded) await useSchedule.getState().hydrate();
      shell.deliver("nysk://add-draft", { reqId: "req-2-bbbbbb", draft, source: { kind: "mini" } });
      await Promise.resolve();
      expect(shell.emitted.map((e) => e.payload)).toEqual([{ reqId: "req-2-bbbbbb", error: "MINI_ADD_FAILED" }]);
      expect(useSchedule.getState().todos).toEqual([]);
    });
  });

  it("open-settings switches to the settings view", () => {
    useNav.setState({ view: "today" });
    off = prefsSubsystem.wire!({ platform: createDesktopPlatform(shell), gateVisible: () => false });
    shell.deliver("nysk://open-settings");
    expect(useNav.getState().view).toBe("settings");
  });

  it("quit-requested stops a running focus session", async () => {
    freshFocusPorts();
    freshFocus();
    const platform = createDesktopPlatform(shell);
    setFocusPorts({ getRepo: async () => new MemoryRepo() });
    await useFocus.getState().hydrate();
    off = focusSubsystem.wire!({ platform, gateVisible: () => false });
    useFocus.getState().start({ mode: "stopwatch" }, Date.now() - 3 * 60_000);
    expect(useFocus.getState().active).not.toBeNull();
    shell.deliver("nysk://quit-requested");
    expect(useFocus.getState().active).toBeNull();
    expect(useFocus.getState().records).toHaveLength(1);
    off();
    off = () => {};
    freshFocusPorts();
    freshFocus();
  });

  it("Ctrl+N opens a new chat session on the today view; other keys pass", () => {
    const calls: string[] = [];
    off = wireNewChatKey(
      () => calls.push("new"),
      (v) => void calls.push(v),
    );
    const n = new KeyboardEvent("keydown", { key: "N", ctrlKey: true, cancelable: true });
    window.dispatchEvent(n);
    window.dispatchEvent(new KeyboardEvent("keydown", { key: "n", cancelable: true }));
    window.dispatchEvent(new KeyboardEvent("keydown", { key: "m", ctrlKey: true, cancelable: true }));
    expect(n.defaultPrevented).toBe(true);
    expect(calls).toEqual(["new", "today"]);
  });

  it("removes every listener of the list on unmount", async () => {
    const stop = wireAll(await subsystemsFor("main"), { platform: createDesktopPlatform(shell), gateVisible: () => false });
    for (const e of ["nysk://add-draft", "nysk://open-settings", "nysk://quit-requested"]) {
      expect(shell.listenerCount(e)).toBeGreaterThan(0);
    }
    stop();
    for (const e of [
      "nysk://say",
      "nysk://add-draft",
      "nysk://undo-create",
      "nysk://open-settings",
      "nysk://quit-requested",
    ]) {
      expect(shell.listenerCount(e)).toBe(0);
    }
  });
});

describe("mini bar and online state", () => {
  it("the mini bar takes no main-window events", async () => {
    const shell = fakeShell("mini");
    const { findByTestId } = render(
      <AppRoot kind="mini" subsystems={(await subsystemsFor("mini")).filter((s) => !s.load)} adapter={createDesktopPlatform(shell)} />,
    );
    await findByTestId("mini-root");
    expect(shell.listenerCount("nysk://add-draft")).toBe(0);
    expect(shell.listenerCount("nysk://quit-requested")).toBe(0);
  });

  it("the mini bar is not rendered again when the loads settle", async () => {
    let renders = 0;
    let settle!: () => void;
    const loading = new Promise<void>((done) => (settle = done));
    const bar: Subsystem = {
      name: "mini bar",
      windows: ["mini"],
      views: {
        miniBar: () => {
          renders++;
          return <div data-testid="mini-root" />;
        },
      },
    };
    const { findByTestId } = render(<AppRoot kind="mini" subsystems={[bar]} loading={loading} />);
    await findByTestId("mini-root");
    const before = renders;
    await act(async () => settle());
    expect(renders).toBe(before);
  });

  it("sets offline to the opposite of the browser's flag, at start and on change", () => {
    const offline = vi.fn();
    const onLine = vi.spyOn(navigator, "onLine", "get").mockReturnValue(false);
    const stop = followOnline(offline);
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
  const signIn: Subsystem = {
    name: "sign-in",
    windows: ["main"],
    views: { signIn: ({ forced }) => <p data-testid="view">{forced ? "signin:forced" : "signin:optional"}</p> },
  };

  it.each([
    ["forced sign-in", input, "signin:forced", 0],
    ["asked-for sign-in", { ...input, anyAvailable: false, showLogin: true }, "signin:optional", 1],
    ["let in", { ...input, authed: true }, "shell:false", 1],
    ["undecided", { ...input, methodsState: "loading" as const }, "shell:false", 0],
  ])("%s", async (_n, gate, shown, entered) => {
    const markEntered = vi.fn();
    const { findByTestId, queryByTestId } = render(
      <AppRoot
        kind="main"
        subsystems={[signIn]}
        adapter={createDesktopPlatform(fakeShell())}
        useGate={() => gate}
        markEntered={markEntered}
        Shell={({ gateVisible }) => <p data-testid="view">{"shell:" + gateVisible}</p>}
      />,
    );
    expect((await findByTestId("view")).textContent).toBe(shown);
    expect(queryByTestId("toaster") !== null).toBe(shown.startsWith("signin"));
    expect(markEntered).toHaveBeenCalledTimes(entered);
  });
});
