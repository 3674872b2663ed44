process.env.TZ = "Asia/Shanghai";
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { ScheduleEvent, Todo } from "../../planner/records";
import { MiniBar } from "./MiniBar";
import { decideLine, escapeStep, isSubmitKey, MINI_FAILED_TEXT, resultLine, type MiniResult } from "./miniBar";
import { createUndoCreateFromMini, type UndoCreateSchedule } from "./undoCreate";

beforeEach(() => {
  vi.useFakeTimers({ toFake: ["Date"] });
  vi.setSystemTime(new Date("2025-03-05T10:00:00+08:00"));
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe("reading the line", () => {
  it.each([
    ["", { kind: "none" }],
    [":", { kind: "none" }],
    ["：   ", { kind: "none" }],
    ["：今天有什么安排", { kind: "talk", text: "今天有什么安排" }],
    [":  明天要干嘛", { kind: "talk", text: "明天要干嘛" }],
    ["明天 3 点", { kind: "reject", message: "这条只有时间,没说要做什么" }],
    ["明天", { kind: "reject", message: "这条只有时间,没说要做什么" }],
  ])("%j", (line, decision) => expect(decideLine(line)).toEqual(decision));

  it("a to-do line becomes a draft with the said text", () => {
    const d = decideLine("  明天下午3点交报告 ");
    expect(d.kind).toBe("add");
    if (d.kind !== "add") return;
    expect(d.said).toBe("明天下午3点交报告");
    expect(d.draft).toMatchObject({ kind: "todo", title: "交报告" });
    expect(new Date(d.draft.dueAt!).toISOString()).toBe("2025-03-06T07:00:00.000Z");
  });

  it.each([
    [{ key: "Enter", shiftKey: false }, true],
    [{ key: "Enter", shiftKey: true }, false],
    [{ key: "Enter", shiftKey: false, isComposing: true }, false],
    [{ key: "Enter", shiftKey: false, keyCode: 229 }, false],
    [{ key: "a", shiftKey: false }, false],
  ])("submit key %j", (e, ok) => expect(isSubmitKey(e)).toBe(ok));

  it("the card's line and the Escape ladder", () => {
    const base: MiniResult = {
      id: "i1",
      said: "明天下午3点交报告",
      replaced: null,
      draft: { kind: "todo", title: "交报告", dueAt: "2025-03-06T07:00:00.000Z" },
    };
    expect(resultLine(base)).toBe("加好了 —— 3月6日 15:00 交报告");
    expect(resultLine({ ...base, replaced: { id: "i0", kind: "todo" } })).toBe("改好了 —— 3月6日 15:00 交报告");
    expect(resultLine({ ...base, draft: { kind: "todo", title: "买牛奶" } })).toBe("加好了 —— 未安排 买牛奶");
    expect([escapeStep(true, "x"), escapeStep(false, "x"), escapeStep(false, "")]).toEqual([
      "close-card",
      "clear-line",
      "hide",
    ]);
  });
});

function fakePlatform(answer: (draft: unknown) => Promise<string>) {
  return {
    kind: "desktop",
    sayInMain: vi.fn(async () => {}),
    addDraftInMain: vi.fn(async (draft: unknown) => answer(draft)),
    undoCreateInMain: vi.fn(async () => {}),
    showMain: vi.fn(async () => {}),
    hideWindow: vi.fn(async () => {}),
    onFocusLost: vi.fn(() => () => {}),
  };
}

async function type(line: string) {
  const input = screen.getByLabelText("迷你条");
  fireEvent.change(input, { target: { value: line } });
  await act(async () => {
    fireEvent.keyDown(input, { key: "Enter" });
  });
  return input as HTMLInputElement;
}

describe("MiniBar", () => {
  it("adds, rewrites and undoes through the main window, and walks the Escape ladder", async () => {
    let n = 0;
    const p = fakePlatform(async () => "i" + ++n);
    render(<MiniBar platform={p} inShell />);
    await type("明天下午3点交报告");
    expect(p.addDraftInMain).toHaveBeenCalledWith(expect.objectContaining({ title: "交报告" }), {
      kind: "mini",
      at: new Date("2025-03-05T10:00:00+08:00").toISOString(),
    });
    expect(screen.getByTestId("mini-result").textContent).toContain("加好了 —— 3月6日 15:00 交报告");
    fireEvent.click(screen.getByText("改一下"));
    expect((screen.getByLabelText("迷你条") as HTMLInputElement).value).toBe("明天下午3点交报告");
    expect(screen.getByText("改的是刚才那条 —— 回车换掉它 · Esc 不改了")).toBeTruthy();
    await type("明天下午4点交报告");
    expect(p.undoCreateInMain).toHaveBeenCalledWith("todo", "i1", { replacedBy: "i2" });
    expect(screen.getByTestId("mini-result").textContent).toContain("改好了 —— 3月6日 16:00 交报告");
    fireEvent.click(screen.getByText("撤销"));
    expect(p.undoCreateInMain).toHaveBeenLastCalledWith("todo", "i2");
    const input = screen.getByLabelText("迷你条") as HTMLInputElement;
    expect(input.value).toBe("明天下午4点交报告");
    // Escape: the line is cleared, then the bar hides.
    fireEvent.keyDown(input, { key: "Escape" });
    expect(input.value).toBe("");
    fireEvent.keyDown(input, { key: "Escape" });
    expect(p.hideWindow).toHaveBeenCalledTimes(1);
  });

  it("a failed hand-over keeps the line and says so; a chat line goes to the main window", async () => {
    const p = fakePlatform(async () => {
      throw new Error("MINI_ADD_TIMEOUT");
    });
    render(<MiniBar platform={p} inShell />);
    const input = await type("周五前交周报");
    expect(screen.getByRole("alert").textContent).toBe(MINI_FAILED_TEXT);
    expect(input.value).toBe("周五前交周报");
    await type("：今天有什么安排");
    expect(p.sayInMain).toHaveBeenCalledWith("今天有什么安排");
    expect(input.value).toBe("");
  });

  it("Ctrl+Enter expands into the main window", async () => {
    const p = fakePlatform(async () => "i1");
    render(<MiniBar platform={p} inShell />);
    await act(async () => {
      fireEvent.keyDown(screen.getByLabelText("迷你条"), { key: "Enter", ctrlKey: true });
    });
    expect(p.showMain).toHaveBeenCalled();
    expect(p.hideWindow).toHaveBeenCalled();
    expect(p.addDraftInMain).not.toHaveBeenCalled();
  });
});

describe("undoCreateFromMini", () => {
  function schedule() {
    const todos = new Map<string, Todo>();
    const todo = (id: string, title: string) => todos.set(id, { id, title, priority: "mid", done: false } as Todo);
    const s: UndoCreateSchedule = {
      undoCreateTodo: (id) => {
        const t = todos.get(id) ?? null;
        todos.delete(id);
        return t;
      },
      undoCreateEvent: () => null,
      restoreTodoExact: (t) => void todos.set(t.id, t),
      restoreEventExact: (_e: ScheduleEvent) => {},
    };
    return { todos, todo, s };
  }

  it("undoing a rewrite removes the new item and brings the old one back; a plain undo only removes", () => {
    const { todos, todo, s } = schedule();
    const undoCreate = createUndoCreateFromMini(() => s);
    todo("i1", "交报告");
    todo("i2", "交报告(改)");
    undoCreate("todo", "i1", { replacedBy: "i2" });
    expect([...todos.keys()]).toEqual(["i2"]);
    undoCreate("todo", "i2");
    expect([...todos.keys()]).toEqual(["i1"]);
    expect(todos.get("i1")!.title).toBe("交报告");
    undoCreate("todo", "i1");
    expect([...todos.keys()]).toEqual([]);
  });
});
