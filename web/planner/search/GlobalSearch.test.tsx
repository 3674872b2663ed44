process.env.TZ = "Asia/Shanghai";
import { useNav } from "../../shell/navigation";
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import type { Todo } from "../records";
import { useSchedule } from "../scheduleStore";
import { freshSchedule } from "../testing";
import { SearchButton } from "./GlobalSearch";

const todo = (id: string, title: string, over: Partial<Todo> = {}): Todo => ({ id, title, priority: "mid", done: false, ...over });

beforeEach(() => {
  freshSchedule();
  useNav.setState({ view: "today", searchTarget: null });
});
afterEach(cleanup);

const press = (key: string, over: Partial<KeyboardEventInit> = {}) =>
  act(() => void window.dispatchEvent(new KeyboardEvent("keydown", { key, ctrlKey: true, bubbles: true, cancelable: true, ...over })));
const input = () => screen.getByRole("combobox", { name: "搜索关键词" }) as HTMLInputElement;

describe("the search dialog", () => {
  it("Ctrl+K opens it with its placeholder and status; Ctrl+Shift+K and an open item dialog do not", () => {
    render(<SearchButton />);
    press("K", { shiftKey: true });
    expect(screen.queryByRole("dialog")).toBeNull();
    const other = document.createElement("div");
    other.setAttribute("data-modal", "");
    document.body.append(other);
    press("k");
    expect(screen.queryByRole("dialog")).toBeNull();
    other.remove();
    press("k");
    expect(input().placeholder).toBe("搜索待办、日程、备注或对话…");
    expect(document.activeElement).toBe(input());
    expect(screen.getByRole("status").textContent).toBe("输入关键词搜索，可用空格组合多个词。");
    fireEvent.change(input(), { target: { value: "没有的词" } });
    expect(screen.getByRole("status").textContent).toBe("没有找到相关内容，试试其他关键词。");
  });

  it("shows 40 hits a page; ArrowDown past the page loads the next; Enter opens the hit", () => {
    useSchedule.setState({ todos: Array.from({ length: 45 }, (_, i) => todo("t" + i, "周报 " + i)), hydrated: true });
    render(<SearchButton />);
    fireEvent.click(screen.getByRole("button", { name: "全局搜索" }));
    fireEvent.change(input(), { target: { value: "周报" } });
    expect(screen.getByRole("status").textContent).toBe("45 个结果");
    expect(screen.getAllByRole("option")).toHaveLength(40);
    expect(screen.getByRole("button", { name: "显示更多结果" })).toBeTruthy();
    for (let i = 0; i < 40; i++) fireEvent.keyDown(input(), { key: "ArrowDown" });
    expect(screen.getAllByRole("option")).toHaveLength(45);
    expect(input().getAttribute("aria-activedescendant")).toBe("search-hit-40");
    expect(screen.getAllByRole("option")[40].getAttribute("aria-selected")).toBe("true");
    fireEvent.keyDown(input(), { key: "Enter" });
    expect(screen.queryByRole("dialog")).toBeNull();
    expect(useNav.getState().searchTarget).toEqual({ kind: "todo", id: "t40" });
    expect(useNav.getState().pane).toBe("list");
    // Forty key presses each render the page again: no time limit on a loaded machine.
  }, 0);

  it("marks matches as elements, never as HTML; scopes narrow the hits; Escape closes", () => {
    useSchedule.setState({ todos: [todo("t1", "<b>周报</b>", { note: "周报备注" }), todo("t2", "周报")], hydrated: true });
    render(<SearchButton />);
    press("k");
    fireEvent.change(input(), { target: { value: "周报" } });
    const first = screen.getAllByRole("option")[1];
    expect(first.querySelector("b")).toBeNull();
    expect([...first.querySelectorAll("mark")].map((m) => m.textContent)).toEqual(["周报", "周报"]);
    expect(first.textContent).toContain("<b>周报</b>");
    fireEvent.click(screen.getByRole("button", { name: "备注" }));
    expect(screen.getAllByRole("option")).toHaveLength(1);
    expect(screen.getByRole("button", { name: "备注" }).getAttribute("aria-pressed")).toBe("true");
    fireEvent.keyDown(input(), { key: "Escape" });
    expect(screen.queryByRole("dialog")).toBeNull();
  });
});
