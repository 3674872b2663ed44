process.env.TZ = "Asia/Shanghai";
import { useNav } from "../../shell/navigation";
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { useApp } from "../../data/prefs";
import { freshPrefs } from "../../data/testing";
import { MemoryRepo } from "../../data/memoryRepo";
import { setPlannerPorts } from "../ports";
import type { Todo } from "../records";
import { scheduleSettled, useSchedule } from "../scheduleStore";
import { freshPlannerPorts, freshSchedule } from "../testing";
import { useSelection } from "../selection";
import { PLANNER_SLOTS, type ItemMenuProps } from "./slots";
import { TodayWorkspace } from "./TodayWorkspace";

const td = (id: string, over: Partial<Todo> = {}): Todo => ({
  id,
  title: id,
  priority: "mid",
  done: false,
  activity: [],
  ...over,
});
function TestMenu({ target }: ItemMenuProps) {
  return <div data-testid="menu" data-target={target.kind + ("id" in target ? ":" + target.id : "")} />;
}
const menuTarget = () => screen.getByTestId("menu").dataset.target;

async function start(width = 1400) {
  Object.defineProperty(window, "innerWidth", { configurable: true, value: width });
  const repo = new MemoryRepo();
  await repo.set("todos", [td("a", { manualRank: 0 }), td("b", { manualRank: 1 }), td("c", { manualRank: 2 })]);
  setPlannerPorts({ getRepo: async () => repo, windowKind: () => "main" });
  await useSchedule.getState().hydrate();
  await scheduleSettled();
  useApp.setState({ prefsHydrated: true });
  useNav.setState({ pane: "list" });
  render(<TodayWorkspace />);
}

beforeEach(() => {
  vi.useFakeTimers({ toFake: ["Date"] });
  vi.setSystemTime(new Date("2025-03-05T10:00:00"));
  freshPlannerPorts();
  freshSchedule();
  freshPrefs();
  useSelection.getState().clear();
  PLANNER_SLOTS.itemMenu = TestMenu;
});
afterEach(() => {
  cleanup();
  PLANNER_SLOTS.itemMenu = null;
  vi.useRealTimers();
});

describe("TodayWorkspace", () => {
  it("Escape clears the selection, but not while a dialog marked data-modal is open", async () => {
    await start();
    act(() => useSelection.getState().selectOne({ kind: "todo", id: "a" }));
    const modal = document.createElement("div");
    modal.setAttribute("data-modal", "");
    document.body.appendChild(modal);
    fireEvent.keyDown(window, { key: "Escape" });
    expect(useSelection.getState().sel).toEqual({ kind: "todo", id: "a" });
    modal.remove();
    fireEvent.keyDown(window, { key: "Escape" });
    expect(useSelection.getState().sel).toBeNull();
  });

  it("a search target selects the to-do and is cleared; leaving the list clears the selection", async () => {
    await start();
    act(() => useNav.getState().setSearchTarget({ kind: "todo", id: "b" }));
    expect(useSelection.getState().sel).toEqual({ kind: "todo", id: "b" });
    expect(useNav.getState().searchTarget).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "时间线" }));
    expect(useSelection.getState().sel).toBeNull();
    expect(screen.getByTestId("period-label").textContent).toBe("3月5日 周三");
  });

  it("right-clicking one of three picked to-dos opens the menu for all picked, an unpicked one for itself", async () => {
    await start();
    act(() => ["a", "b", "c"].forEach((id) => useSelection.getState().toggle(id)));
    const rows = screen.getAllByTestId("todo-row");
    fireEvent.contextMenu(rows[1], { clientX: 5, clientY: 5 });
    expect(menuTarget()).toBe("picked");
    act(() => useSelection.getState().drop(["c"]));
    fireEvent.contextMenu(screen.getAllByTestId("todo-row")[2], { clientX: 5, clientY: 5 });
    expect(menuTarget()).toBe("todo:c");
  });

  it("the detail column shows the idle panel on the list at 1,200 px, with the stored width clamped", async () => {
    localStorage.setItem("nysk:detailWidth", "-50");
    await start(1200);
    expect(screen.getByTestId("detail-idle")).toBeTruthy();
    expect(screen.getByRole("separator", { name: "调整详情栏宽度" }).getAttribute("aria-valuenow")).toBe("310");
  });
});
