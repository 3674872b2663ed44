// The app's phone shell: overlay pages from the header, "记一条" on the other tabs, and the chat
// tab's session list; the phone web shell offers neither of the last two.
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it } from "vitest";
import { useNav } from "../navigation";
import type { ShellLayout } from "../layout";
import type { ShellViews } from "../subsystem";
import { PhoneShell } from "./PhoneShell";

const page = (name: string) => () => <p>{name}页</p>;

const views: ShellViews = {
  pages: {
    today: {
      component: () => (
        <div>
          <p>清单页</p>
          <input data-testid="todo-quick-add" aria-label="记一条待办" />
        </div>
      ),
    },
    focus: { component: page("专注") },
    goals: { component: page("目标") },
    habits: { component: page("习惯") },
    reminders: { component: page("提醒") },
    settings: { component: page("设置") },
  },
  sessionList: ({ onClose }) => (
    <div role="dialog" aria-label="会话列表">
      <button type="button" onClick={onClose}>
        返回对话
      </button>
    </div>
  ),
};

const shown = (text: string) => !screen.getByText(text).closest("[hidden]");

function mount(layout: ShellLayout) {
  render(<PhoneShell gateVisible={false} views={views} layout={layout} />);
}

function pickTab(label: string) {
  const nav = screen.getByRole("navigation", { name: "主导航" });
  const button = [...nav.querySelectorAll("button")].find((b) => b.textContent === label)!;
  fireEvent.click(button);
}

beforeEach(() => {
  useNav.setState({ view: "today", sessionListOpen: true });
});

afterEach(cleanup);

describe("the app's phone shell", () => {
  it("'记一条' on the focus, goals and habits tabs opens today with its quick-add field focused", () => {
    mount("mobile-app");
    expect(screen.queryByRole("button", { name: "记一条" })).toBeNull();
    for (const label of ["专注", "目标", "习惯"]) {
      pickTab(label);
      expect(shown(label + "页")).toBe(true);
      fireEvent.click(screen.getByRole("button", { name: "记一条" }));
      expect(shown("清单页")).toBe(true);
      expect(useNav.getState().view).toBe("today");
      expect(document.activeElement).toBe(screen.getByTestId("todo-quick-add"));
      expect(screen.queryByRole("button", { name: "记一条" })).toBeNull();
      (document.activeElement as HTMLElement).blur();
    }
  });

  it("the reminders button and the avatar close the overlay page they opened", () => {
    mount("mobile-app");
    pickTab("目标");
    const bell = screen.getByRole("button", { name: "提醒" });
    const avatar = screen.getByRole("button", { name: "设置" });
    fireEvent.click(bell);
    expect(useNav.getState().view).toBe("reminders");
    expect(shown("提醒页")).toBe(true);
    fireEvent.click(bell);
    expect(useNav.getState().view).toBe("goals");
    fireEvent.click(avatar);
    expect(useNav.getState().view).toBe("settings");
    fireEvent.click(avatar);
    expect(useNav.getState().view).toBe("goals");
    fireEvent.click(bell);
    fireEvent.click(avatar);
    expect(useNav.getState().view).toBe("goals");
    expect(shown("目标页")).toBe(true);
  });

  it("the chat tab's session button opens the session list; closing it goes back to the chat", () => {
    mount("mobile-app");
    expect(useNav.getState().sessionListOpen).toBe(false);
    expect(screen.queryByRole("button", { name: "会话列表" })).toBeNull();
    pickTab("说一句");
    expect(screen.queryByRole("dialog", { name: "会话列表" })).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "会话列表" }));
    expect(screen.getByRole("dialog", { name: "会话列表" })).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "返回对话" }));
    expect(screen.queryByRole("dialog", { name: "会话列表" })).toBeNull();
    expect(useNav.getState().sessionListOpen).toBe(false);
  });

  it("a destination chosen elsewhere closes the session list and shows its tab or overlay", () => {
    mount("mobile-app");
    pickTab("说一句");
    fireEvent.click(screen.getByRole("button", { name: "会话列表" }));
    act(() => useNav.getState().setView("habits"));
    expect(useNav.getState().sessionListOpen).toBe(false);
    expect(shown("习惯页")).toBe(true);
    pickTab("说一句");
    expect(screen.queryByRole("dialog", { name: "会话列表" })).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "会话列表" }));
    act(() => useNav.getState().setView("settings"));
    expect(screen.queryByRole("dialog", { name: "会话列表" })).toBeNull();
    expect(shown("设置页")).toBe(true);
  });
});

describe("the phone web shell", () => {
  it("has no floating capture or session button, and its header buttons always open their view", () => {
    mount("phone-web");
    pickTab("专注");
    expect(screen.queryByRole("button", { name: "记一条" })).toBeNull();
    pickTab("说一句");
    expect(screen.queryByRole("button", { name: "会话列表" })).toBeNull();
    const bell = screen.getByRole("button", { name: "提醒" });
    fireEvent.click(bell);
    fireEvent.click(bell);
    expect(useNav.getState().view).toBe("reminders");
    act(() => fireEvent.click(screen.getByRole("button", { name: /返回/ })));
    expect(useNav.getState().view).toBe("today");
  });
});
