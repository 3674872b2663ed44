import { cleanup, fireEvent, render } from "@testing-library/react";
import { useState } from "react";
import { flushSync } from "react-dom";
import { createRoot } from "react-dom/client";
import { afterEach, describe, expect, it, vi } from "vitest";
import {
  collectViews,
  lazySubsystem,
  lazyView,
  preloadViews,
  resolveEntries,
  viewComponents,
  type Subsystem,
} from "./subsystem";

afterEach(cleanup);

describe("list entries", () => {
  const record = (name: string, windows: Subsystem["windows"]): Subsystem => ({ name, windows });

  it("imports only the entries of the window, and keeps the list's order", async () => {
    const imported: string[] = [];
    const lazy = (name: string, windows: Subsystem["windows"]) =>
      lazySubsystem(windows, async () => {
        imported.push(name);
        return record(name, windows);
      });
    const list = [
      record("prefs", ["main", "mini"]),
      lazy("chat", ["main"]),
      lazy("focus", ["main", "focus"]),
      record("mini bar", ["mini"]),
    ];
    expect((await resolveEntries(list, "mini")).map((s) => s.name)).toEqual(["prefs", "mini bar"]);
    expect(imported).toEqual([]);
    expect((await resolveEntries(list, "focus")).map((s) => s.name)).toEqual(["focus"]);
    expect((await resolveEntries(list, "main")).map((s) => s.name)).toEqual(["prefs", "chat", "focus"]);
    expect(imported).toEqual(["focus", "chat", "focus"]);
  });

  it("refuses a record whose windows differ from its entry's", async () => {
    const list = [lazySubsystem(["main"], async () => record("schedule", ["main", "mini"]))];
    await expect(resolveEntries(list, "main")).rejects.toThrow("schedule runs in main,mini");
  });
});

describe("lazy views", () => {
  it("imports the view once, on preload or first render, and shows it with its props", async () => {
    const load = vi.fn(async () => ({ who }: { who: string }) => <p>page of {who}</p>);
    const View = lazyView(load);
    expect(load).not.toHaveBeenCalled();
    void View.preload();
    const { findByText, rerender } = render(<View who="小禾" />);
    expect(await findByText("page of 小禾")).toBeTruthy();
    rerender(<View who="阿禾" />);
    expect(await findByText("page of 阿禾")).toBeTruthy();
    expect(load).toHaveBeenCalledTimes(1);
  });

  it("draws a view preloaded before its first render in that render's commit", async () => {
    const View = lazyView(async () => ({ who }: { who: string }) => <p>page of {who}</p>);
    await View.preload();
    // Outside act, as the page renders.
    const div = document.createElement("div");
    const root = createRoot(div);
    flushSync(() => root.render(<View who="小禾" />));
    expect(div.textContent).toBe("page of 小禾");
    root.unmount();
  });

  it("keeps the state of a view that was mounted while its code was on the way", async () => {
    let arrive!: () => void;
    const arrived = new Promise<void>((r) => (arrive = r));
    const View = lazyView(async () => {
      await arrived;
      return function Counter() {
        const [n, setN] = useState(0);
        return <button onClick={() => setN(n + 1)}>count {n}</button>;
      };
    });
    const { container, findByText, getByText, rerender } = render(<View />);
    expect(container.textContent).toBe("");
    arrive();
    fireEvent.click(await findByText("count 0"));
    rerender(<View />);
    expect(getByText("count 1")).toBeTruthy();
  });

  it("preloads the lazy pages and slots of a list, and leaves plain views alone", () => {
    const loads = { today: vi.fn(async () => () => null), search: vi.fn(async () => () => null) };
    const views = collectViews([
      {
        name: "planner",
        windows: ["main"],
        views: {
          pages: { today: { component: lazyView(loads.today) }, goals: { component: () => null } },
          searchButton: lazyView(loads.search),
        },
      },
      { name: "mini", windows: ["mini"], views: { miniBar: () => null } },
    ]);
    preloadViews(viewComponents(views));
    expect(loads.today).toHaveBeenCalledTimes(1);
    expect(loads.search).toHaveBeenCalledTimes(1);
  });
});
