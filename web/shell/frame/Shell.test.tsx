import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { useAccount } from "../../data/cloud/useAccount";
import { useApp } from "../../data/prefs";
import { useFocus } from "../../focus/focusStore";
import { useReminders } from "../../planner/reminders";
import { useNav } from "../navigation";
import { AppShell } from "./Shell";

const views = { pages: {} };

beforeEach(() => {
  useNav.setState({ view: "today", offline: false, lastRoute: null });
  useApp.setState({ prefsHydrated: true, ftuDone: true, nickname: "", privacyMode: false, everEntered: true });
  useReminders.setState({ items: [] });
  useFocus.setState({ active: null, breakAt: null });
});
afterEach(cleanup);

describe("the desk shell", () => {
  it("shows the rail's six items, marks the current one and switches views", () => {
    render(<AppShell gateVisible={false} views={views} />);
    const rail = screen.getByRole("navigation", { name: "主导航" });
    const items = [...rail.querySelectorAll(".rail-item")];
    expect(items.map((b) => b.textContent)).toEqual(["清单", "专注", "目标", "习惯", "提醒", "设置"]);
    expect(rail.querySelector('[aria-current="page"]')?.getAttribute("data-view")).toBe("today");
    fireEvent.click(items[4]);
    expect(useNav.getState().view).toBe("reminders");
    expect(document.querySelector(".view-area")?.getAttribute("data-view")).toBe("reminders");
    expect(rail.querySelector(".ava")?.textContent).toBe("我");
  });

  it("shows the reminders dot only for a reminder whose time has come", () => {
    render(<AppShell gateVisible={false} views={views} />);
    expect(screen.queryByTestId("reminders-dot")).toBeNull();
    act(() =>
      useReminders.setState({ items: [{ id: "r1", state: "pending", fireAt: Date.now() + 3_600_000 } as never] }),
    );
    expect(screen.queryByTestId("reminders-dot")).toBeNull();
    act(() => useReminders.setState({ items: [{ id: "r1", state: "pending", fireAt: Date.now() - 60_000 } as never] }));
    expect(screen.getByTestId("reminders-dot")).toBeTruthy();
  });

  it("shows the status chips with their tooltips, and the focus badge opens the focus view", () => {
    render(<AppShell gateVisible={false} views={views} />);
    expect(document.querySelector(".rail-chips")).toBeNull();
    act(() => useNav.setState({ offline: true }));
    expect(screen.getByRole("img", { name: "离线:云端对话暂不可用,日程和提醒不受影响" })).toBeTruthy();
    act(() => useFocus.setState({ breakAt: Date.now() + 300_000 }));
    fireEvent.click(screen.getByText("歇"));
    expect(useNav.getState().view).toBe("focus");
  });

  it("makes the shell inert while the entry gate is up", () => {
    render(<AppShell gateVisible={true} views={views} />);
    const root = screen.getByTestId("main-root");
    expect(root.getAttribute("data-gate-inert")).toBe("1");
    expect(root.hasAttribute("inert")).toBe(true);
  });

  it("shows no account banner when the cloud service is not configured", () => {
    useAccount.setState({ enabled: false, authed: false, methodsState: "ok", anyAvailable: false, meState: "failed" });
    useApp.setState({ everEntered: true, everLoggedIn: false });
    render(<AppShell gateVisible={false} views={views} />);
    expect(document.querySelector(".acct-banner")).toBeNull();
  });

  it("shows the invite banner with the cloud configured, and closing it is kept", () => {
    useAccount.setState({ enabled: true, authed: false, methodsState: "ok", anyAvailable: true, meState: "idle" });
    useApp.setState({ everEntered: true, everLoggedIn: false, inviteClosed: false });
    render(<AppShell gateVisible={false} views={views} />);
    expect(document.querySelector(".acct-banner")?.textContent).toContain("现在可以登录了 · 登录后可用云端对话");
    fireEvent.click(screen.getByRole("button", { name: "以后再说" }));
    expect(useApp.getState().inviteClosed).toBe(true);
    expect(document.querySelector(".acct-banner")).toBeNull();
  });
});
