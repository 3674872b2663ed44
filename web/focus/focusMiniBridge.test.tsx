import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { FOCUS_MINI_OPEN_KEY, FOCUS_MINI_PINNED_KEY, MemoryRepo, setFocusPorts, type FocusMiniCmd, type FocusPlatform } from "./ports";
import { useFocus, type FocusRecord } from "./focusStore";
import { freshFocus, freshFocusPorts } from "./testing";
import { AWAY_POLL_MS, focusMiniBridge, type FocusMiniState } from "./focusMiniBridge";
import { installFocusMainWiring, notifyFocusDone } from "./focusToast";
import { FocusMiniWindow, formatMiniClock } from "./FocusMiniWindow";

const T0 = Date.UTC(2026, 11, 21, 1, 0, 0);
let clock = T0;

function fakePlatform() {
  const sent: FocusMiniState[] = [];
  const calls: unknown[][] = [];
  let cmdListener: ((c: FocusMiniCmd) => void) | null = null;
  let stateListener: ((s: unknown) => void) | null = null;
  const p = {
    away: false,
    claim: true,
    pinFails: false,
    scheduleFocusToast: async (t: { at: number; title: string; body: string }) => (calls.push(["schedule", t]), true),
    cancelFocusToast: async () => void calls.push(["cancel"]),
    claimFocusToast: async (at: number) => (calls.push(["claim", at]), p.claim),
    notifyReminder: async (r: unknown) => void calls.push(["notify", r]),
    showMain: async () => void calls.push(["showMain"]),
    hideWindow: async () => void calls.push(["hide"]),
    showFocusMini: async (fg?: boolean) => void calls.push(["showFocusMini", fg]),
    isMainAway: async () => p.away,
    emitFocusMini: async (s: unknown) => {
      sent.push(s as FocusMiniState);
      stateListener?.(s);
    },
    onFocusMiniState: (cb: (s: unknown) => void) => ((stateListener = cb), () => (stateListener = null)),
    sendFocusMiniCmd: async (c: FocusMiniCmd) => cmdListener?.(c),
    onFocusMiniCmd: (cb: (c: FocusMiniCmd) => void) => ((cmdListener = cb), () => (cmdListener = null)),
    trackFocusMiniPosition: () => () => {},
    setFocusMiniOnTop: async (pinned: boolean) => {
      calls.push(["pin", pinned]);
      if (p.pinFails) throw "pin failed";
    },
  };
  return { p: p as typeof p & FocusPlatform, sent, calls, cmd: (c: FocusMiniCmd) => cmdListener?.(c) };
}

let fake: ReturnType<typeof fakePlatform>;
let views: string[];

beforeEach(async () => {
  clock = T0;
  localStorage.clear();
  freshFocusPorts();
  freshFocus();
  fake = fakePlatform();
  views = [];
  const repo = new MemoryRepo();
  setFocusPorts({
    platform: fake.p,
    getRepo: async () => repo,
    now: () => clock,
    todoTitle: (id) => (id === "t1" ? "写周报" : null),
    openTodoTitle: (id) => (id === "t1" ? "写周报" : null),
    setView: (v) => views.push(v),
  });
  await useFocus.getState().hydrate();
});

afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe("focusMiniBridge", () => {
  it("pushes the state only when it changed, always on hello, and runs the commands", async () => {
    const stop = focusMiniBridge();
    fake.cmd("hello");
    fake.cmd("hello");
    expect(fake.sent.map((s) => s.mode)).toEqual(["idle", "idle"]);
    fake.cmd("start");
    expect(fake.sent.at(-1)).toMatchObject({ mode: "pomodoro", startAt: T0, plannedMs: 25 * 60_000, pausedAt: null, theme: "light" });
    const n = fake.sent.length;
    useFocus.getState().tick(T0 + 1000, true); // only lastTick moves: nothing new to send
    expect(fake.sent.length).toBe(n);
    useFocus.getState().linkTodo("t1");
    expect(fake.sent.at(-1)).toMatchObject({ todoTitle: "写周报" });
    clock = T0 + 5 * 60_000;
    fake.cmd("stop");
    expect(fake.sent.at(-1)).toEqual({ mode: "idle", receipt: { id: 1, text: "这一段没记 —— 刚才的时间不算进统计", undo: true }, theme: "light" });
    clock = T0 + 6 * 60_000;
    fake.cmd("undo-stop");
    expect(fake.sent.at(-1)?.receipt).toEqual({ id: 2, text: "已撤销,那一段按提前结束记回去了", undo: false });
    fake.cmd("undo-stop");
    expect(fake.sent.at(-1)?.receipt).toBeUndefined();
    fake.cmd("expand");
    expect(views).toEqual(["focus"]);
    expect(fake.calls).toContainEqual(["showMain"]);
    fake.cmd("closed");
    expect(localStorage.getItem(FOCUS_MINI_OPEN_KEY)).toBe("0");
    document.documentElement.dataset.theme = "dark";
    await Promise.resolve();
    await new Promise((r) => setTimeout(r, 0));
    expect(fake.sent.at(-1)?.theme).toBe("dark");
    delete document.documentElement.dataset.theme;
    stop();
  });

  it("opens the focus window without focus when main goes away during a session, not in a break", async () => {
    vi.useFakeTimers();
    const stop = focusMiniBridge();
    fake.p.away = true;
    await vi.advanceTimersByTimeAsync(AWAY_POLL_MS * 2);
    expect(fake.calls.filter((c) => c[0] === "showFocusMini")).toEqual([]); // nothing runs
    fake.p.away = false;
    useFocus.getState().start({ mode: "stopwatch" }, clock);
    await vi.advanceTimersByTimeAsync(AWAY_POLL_MS);
    fake.p.away = true;
    await vi.advanceTimersByTimeAsync(AWAY_POLL_MS * 3);
    expect(fake.calls.filter((c) => c[0] === "showFocusMini")).toEqual([["showFocusMini", false]]);
    expect(localStorage.getItem(FOCUS_MINI_OPEN_KEY)).toBe("1");
    stop();
  });

  it("reopens a window left open, without focus", async () => {
    localStorage.setItem(FOCUS_MINI_OPEN_KEY, "1");
    const stop = focusMiniBridge();
    await new Promise((r) => setTimeout(r, 0));
    expect(fake.calls).toContainEqual(["showFocusMini", false]);
    expect(fake.sent.length).toBe(1);
    stop();
  });
});

describe("the focus-finished toast", () => {
  const record = (over: Partial<FocusRecord>): FocusRecord => ({
    id: "f7",
    startAt: new Date(T0).toISOString(),
    endAt: new Date(T0 + 25 * 60_000).toISOString(),
    endedBy: "done",
    mode: "pomodoro",
    pausedMs: 0,
    ...over,
  });

  it.each([
    { name: "done and claimed", rec: record({}), claim: true, shown: true },
    { name: "the shell claimed first", rec: record({}), claim: false, shown: false },
    { name: "stopped", rec: record({ endedBy: "stopped" }), claim: true, shown: false },
  ])("$name", async (c) => {
    fake.p.claim = c.claim;
    expect(await notifyFocusDone(c.rec)).toBe(c.shown);
    const notes = fake.calls.filter((x) => x[0] === "notify");
    expect(notes).toEqual(c.shown ? [["notify", { id: "focus:f7", kind: "focus", title: "这一段跑完了", body: "要不要歇一会儿", intrusive: false }]] : []);
  });

  it("the wiring schedules at the planned end, and claims that same end when done", async () => {
    const off = installFocusMainWiring(() => false);
    useFocus.getState().start({ mode: "pomodoro", plannedMin: 1 }, T0);
    for (let t = T0 + 1000; t <= T0 + 60_000; t += 1000) useFocus.getState().tick(t, true);
    await new Promise((r) => setTimeout(r, 0));
    expect(fake.calls.map((c) => c[0])).toEqual(["schedule", "cancel", "claim", "notify"]);
    expect(fake.calls[0][1]).toEqual({ at: T0 + 60_000, title: "这一段跑完了", body: "要不要歇一会儿" });
    expect(fake.calls[2][1]).toBe(T0 + 60_000);
    off();
    useFocus.getState().start({ mode: "pomodoro" }, T0 + 2 * 60_000);
    expect(fake.calls.length).toBe(4);
  });
});

describe("FocusMiniWindow", () => {
  it("rolls the pin back when the shell refuses", async () => {
    fake.p.pinFails = true;
    render(<FocusMiniWindow />);
    const pin = screen.getByLabelText("置顶");
    expect(pin.getAttribute("aria-pressed")).toBe("true");
    await act(async () => fireEvent.click(pin));
    expect(pin.getAttribute("aria-pressed")).toBe("true");
    expect(localStorage.getItem(FOCUS_MINI_PINNED_KEY)).toBe("1");
    fake.p.pinFails = false;
    await act(async () => fireEvent.click(pin));
    expect(pin.getAttribute("aria-pressed")).toBe("false");
    expect(localStorage.getItem(FOCUS_MINI_PINNED_KEY)).toBe("0");
  });

  it("shows what the main window sends and shows a receipt once", async () => {
    const stop = focusMiniBridge();
    render(<FocusMiniWindow />);
    expect(screen.getByText("番茄 · 还没开始")).toBeTruthy();
    expect(screen.getByLabelText("剩余时长").textContent).toBe("25:00");
    await act(async () => fireEvent.click(screen.getByTitle("开始番茄")));
    expect(screen.getByTitle("暂停")).toBeTruthy();
    await act(async () => fireEvent.click(screen.getByTitle("放弃(这一段不记,可以撤销)")));
    expect(screen.getByRole("status").textContent).toContain("这一段没记");
    await act(async () => fireEvent.click(screen.getByText("撤销")));
    expect(screen.queryByRole("status")).toBeNull();
    // The same receipt id again is not shown again.
    await act(async () => void fake.p.emitFocusMini!({ mode: "idle", receipt: { id: 1, text: "旧的", undo: false }, theme: "light" }));
    expect(screen.queryByText("旧的")).toBeNull();
    stop();
  });

  it.each([
    [0, "00:00"],
    [59_400, "00:59"],
    [59_600, "01:00"],
    [75 * 60_000, "75:00"],
    [-5000, "00:00"],
  ])("clock %i ms reads %s", (ms, text) => expect(formatMiniClock(ms)).toBe(text));
});
