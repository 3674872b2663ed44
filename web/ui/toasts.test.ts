import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { createToastStore, installUndoShortcut, type ToastStore } from "./toasts";
import { createUndoHistory, type UndoHistory } from "./undoHistory";

let history: UndoHistory;
let toasts: ToastStore;
let uninstall: () => void;
let clock = 1_000_000;

beforeEach(() => {
  vi.useFakeTimers();
  clock = 1_000_000;
  history = createUndoHistory(() => clock);
  toasts = createToastStore(history);
  uninstall = installUndoShortcut(document, history, toasts);
});
afterEach(() => {
  uninstall();
  for (const t of toasts.getState().toasts) toasts.getState().dismiss(t.id);
  vi.useRealTimers();
  document.body.innerHTML = "";
});

const texts = () => toasts.getState().toasts.map((t) => t.text);
const key = (k: string, init: KeyboardEventInit = {}, target: EventTarget = document.body) =>
  target.dispatchEvent(new KeyboardEvent("keydown", { key: k, bubbles: true, cancelable: true, ...init }));
const press = (target: EventTarget = document.body) =>
  target.dispatchEvent(new MouseEvent("pointerdown", { bubbles: true }));
const ctrlZ = (init: KeyboardEventInit = {}, target?: EventTarget) => key("z", { ctrlKey: true, ...init }, target);
const flush = () => vi.advanceTimersByTimeAsync(0);

describe("toast timing and limits", () => {
  it("shows at most three, dropping the oldest; a dropped toast never comes back", () => {
    const p = toasts.getState().push;
    p({ text: "1", actionLabel: "看看", onAction: () => {} });
    p({ text: "2" });
    p({ text: "3" });
    p({ text: "4" });
    expect(texts()).toEqual(["2", "3", "4"]);
    vi.advanceTimersByTime(4999);
    expect(texts()).toEqual(["2", "3", "4"]);
    vi.advanceTimersByTime(1);
    expect(texts()).toEqual([]);
  });

  it.each([
    ["default ttl", {}, 5000],
    ["own ttl", { ttl: 800 }, 800],
  ])("a toast without actions lives its %s whatever the user does", (_n, extra, life) => {
    toasts.getState().push({ text: "存好了", ...extra });
    press();
    key("a");
    vi.advanceTimersByTime(life - 1);
    expect(texts()).toEqual(["存好了"]);
    vi.advanceTimersByTime(1);
    expect(texts()).toEqual([]);
  });

  it("a toast with actions stays up to 120 s, or its holdMs", () => {
    const p = toasts.getState().push;
    p({ text: "a", actionLabel: "打开", onAction: () => {}, ttl: 10 });
    p({ text: "b", actionLabel: "打开", onAction: () => {}, holdMs: 30_000 });
    vi.advanceTimersByTime(29_999);
    expect(texts()).toEqual(["a", "b"]);
    vi.advanceTimersByTime(1);
    expect(texts()).toEqual(["a"]);
    vi.advanceTimersByTime(90_000);
    expect(texts()).toEqual([]);
  });

  it.each([[0], [-5], [Number.NaN], [Number.POSITIVE_INFINITY]])("unusable holdMs %s warns and falls back to 120 s", (hold) => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    toasts.getState().push({ text: "x", actionLabel: "打开", onAction: () => {}, holdMs: hold });
    expect(warn).toHaveBeenCalledWith("[toast] holdMs 用不了(要正的有限数),已退回默认兜底:", hold, "x");
    vi.advanceTimersByTime(119_999);
    expect(texts()).toEqual(["x"]);
    vi.advanceTimersByTime(1);
    expect(texts()).toEqual([]);
  });

  it("holdMs without actions warns and uses the ttl", () => {
    const warn = vi.spyOn(console, "warn").mockImplementation(() => {});
    toasts.getState().push({ text: "x", holdMs: 60_000 });
    expect(warn).toHaveBeenCalledWith("[toast] holdMs 只对带动作的回执有效 —— 这条没有动作,已按 ttl 收场:", "x");
    vi.advanceTimersByTime(5000);
    expect(texts()).toEqual([]);
  });

  it("a toast with actions goes at the next press outside the toaster, not on modifiers or Ctrl+Z", () => {
    const toaster = document.createElement("div");
    toaster.dataset.toaster = "1";
    const inner = document.createElement("button");
    toaster.append(inner);
    document.body.append(toaster);
    toasts.getState().push({ text: "提醒", actionLabel: "打开", onAction: () => {} });
    for (const k of ["Shift", "Control", "Alt", "Meta"]) key(k);
    press(inner);
    key("Enter", {}, inner);
    ctrlZ();
    expect(texts()).toEqual(["提醒"]);
    key("Z", { ctrlKey: true, shiftKey: true });
    expect(texts()).toEqual([]);
  });

  it("dismissScope and dismissKey remove only their group", () => {
    const p = toasts.getState().push;
    p({ text: "a", scope: "trash" });
    p({ text: "b", key: "goal-progress:g1" });
    p({ text: "c", scope: "trash" });
    toasts.getState().dismissScope("trash");
    expect(texts()).toEqual(["b"]);
    toasts.getState().dismissKey("goal-progress:g1");
    expect(texts()).toEqual([]);
  });

  it("builds one action from the shorthands, ids count from 1", () => {
    const onAction = () => {};
    const id = toasts.getState().push({ text: "x", actionLabel: "去看", onAction, icon: "bell", badge: "09:00" });
    expect(id).toBe(1);
    expect(toasts.getState().toasts[0]).toMatchObject({ icon: "bell", badge: "09:00", actions: [{ label: "去看", onAction }] });
    expect(toasts.getState().push({ text: "y", actionLabel: "去看" })).toBe(2);
    expect(toasts.getState().toasts[1].actions).toBeUndefined();
  });
});

describe("undo through toasts and Ctrl+Z", () => {
  const undoToast = (text: string, onAction: () => unknown, redo?: () => unknown) =>
    toasts.getState().push({ text, actionLabel: "撤销", onAction, undo: true, redo });

  it("the toast's button undoes once; a following Ctrl+Z does not undo it again", async () => {
    const undo = vi.fn(() => true);
    undoToast("已完成「买菜」", undo);
    await toasts.getState().toasts[0].actions![0].onAction();
    expect(undo).toHaveBeenCalledTimes(1);
    expect(texts()).toEqual([]);
    ctrlZ();
    await flush();
    expect(undo).toHaveBeenCalledTimes(1);
    expect(texts()).toEqual([]);
  });

  it("Ctrl+Z runs the toast's action, dismisses it and offers redo", async () => {
    const undo = vi.fn(() => true);
    const redo = vi.fn();
    key("a");
    clock += 10;
    undoToast("已删除「开会」", undo, redo);
    expect(ctrlZ()).toBe(false); // default prevented
    await flush();
    expect(undo).toHaveBeenCalledTimes(1);
    const [t] = toasts.getState().toasts;
    expect(t.text).toBe("刚才那一步(已删除「开会」)已撤销");
    expect(t.icon).toBe("undo");
    expect(t.actions?.[0].label).toBe("重做");
    t.actions![0].onAction();
    expect(redo).toHaveBeenCalledTimes(1);
  });

  it("repeated Ctrl+Z undoes in turn every change since the last input", async () => {
    const order: string[] = [];
    press();
    history.pushUndo("a", () => order.push("a"));
    history.pushUndo("b", () => order.push("b"));
    ctrlZ();
    await flush();
    ctrlZ();
    await flush();
    expect(order).toEqual(["b", "a"]);
    expect(texts()).toEqual(["刚才那一步(b)已撤销", "刚才那一步(a)已撤销"]);
  });

  it.each([
    ["returns false", () => false],
    ["throws", () => { throw new Error("gone"); }],
    ["rejects", () => Promise.reject(new Error("gone"))],
  ])("an undo that %s shows the not-undoable text", async (_n, run) => {
    vi.spyOn(console, "warn").mockImplementation(() => {});
    press();
    history.pushUndo("改了标题", run);
    ctrlZ();
    await flush();
    expect(texts()).toEqual(["刚才那一步(改了标题)撤不回来 —— 那一条已经没了"]);
  });

  it("the toast's button shows the not-undoable text when the thing is gone", async () => {
    undoToast("已完成「买菜」", () => false);
    await toasts.getState().toasts[0].actions![0].onAction();
    expect(texts()).toEqual(["刚才那一步(已完成「买菜」)撤不回来 —— 那一条已经没了"]);
  });

  it("an undo that pushes its own toast gets no further notice", async () => {
    press();
    history.pushUndo("x", () => toasts.getState().push({ text: "这条已经不在可撤销的状态了" }));
    ctrlZ();
    await flush();
    expect(texts()).toEqual(["这条已经不在可撤销的状态了"]);
  });

  it("does nothing before the first input, inside text fields, or for changes older than the last input", async () => {
    const run = vi.fn();
    history.pushUndo("x", run);
    expect(ctrlZ()).toBe(true);
    const input = document.createElement("input");
    document.body.append(input);
    input.focus();
    press();
    clock += 1;
    history.pushUndo("y", run);
    ctrlZ({}, input);
    await flush();
    expect(run).not.toHaveBeenCalled();
    input.blur();
    clock += 1;
    key("a"); // a later input hides "y"
    expect(ctrlZ()).toBe(true);
    await flush();
    expect(run).not.toHaveBeenCalled();
    expect(texts()).toEqual([]);
  });

  it("modifiers alone and Ctrl+Z itself never move the interaction mark", () => {
    press();
    const mark = history.lastInteraction();
    clock += 50;
    key("Shift");
    key("Control");
    key("Alt");
    ctrlZ();
    key("z", { metaKey: true });
    expect(history.lastInteraction()).toBe(mark);
    key("Z", { ctrlKey: true, shiftKey: true });
    expect(history.lastInteraction()).toBe(clock);
  });

  it("Cmd+Z works like Ctrl+Z", async () => {
    const run = vi.fn();
    press();
    history.pushUndo("x", run);
    key("Z", { metaKey: true });
    await flush();
    expect(run).toHaveBeenCalledTimes(1);
  });
});
