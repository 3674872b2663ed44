import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { useNav } from "../../shell/navigation";
import { useToasts } from "../../ui/toasts";
import { useApp } from "../prefs";
import { HotkeyCapture } from "./HotkeyCapture";
import { firstCharacters } from "../../ui/controls";
import { FEEDBACK_CLOSED, hotkeyRowDesc, legalPage } from "./sections";
import { initialSection, SettingsScreen } from "./SettingsScreen";

beforeEach(() => {
  useApp.setState({ prefsHydrated: true, nickname: "", hotkey: "Alt+Space" });
  useNav.setState({ settingsFocus: null, searchTarget: null });
});
afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
});

describe("name field", () => {
  it.each([
    ["一二三四五六七八九十一二三", "一二三四五六七八九十一二"],
    ["👨‍👩‍👧‍👦".repeat(13), "👨‍👩‍👧‍👦".repeat(12)],
    ["e\u0301".repeat(14), "e\u0301".repeat(12)],
    ["小禾", "小禾"],
  ])("cuts %j to 12 user-perceived characters", (typed, kept) => expect(firstCharacters(typed, 12)).toBe(kept));

  it("typing a 13th character keeps 12", () => {
    render(<SettingsScreen />);
    const field = screen.getByLabelText("怎么称呼你");
    fireEvent.change(field, { target: { value: "一二三四五六七八九十一二三" } });
    expect(useApp.getState().nickname).toBe("一二三四五六七八九十一二");
  });
});

describe("HotkeyCapture", () => {
  it("records Ctrl+Shift+K in order, ignores Shift alone and K alone, Escape cancels", () => {
    const onSave = vi.fn();
    render(<HotkeyCapture hotkey="Alt+Space" onSave={onSave} />);
    const button = screen.getByRole("button");
    expect(button.textContent).toBe("Alt + Space");
    fireEvent.click(button);
    expect(button.textContent).toBe("按下新组合键…(Esc 取消)");
    fireEvent.keyDown(window, { key: "Shift", shiftKey: true });
    fireEvent.keyDown(window, { key: "k" });
    expect(onSave).not.toHaveBeenCalled();
    expect(button.getAttribute("aria-pressed")).toBe("true");
    fireEvent.keyDown(window, { key: "K", ctrlKey: true, shiftKey: true });
    expect(onSave).toHaveBeenCalledWith("Ctrl+Shift+K");
    expect(button.getAttribute("aria-pressed")).toBe("false");
    fireEvent.click(button);
    fireEvent.keyDown(window, { key: "Escape" });
    expect(button.getAttribute("aria-pressed")).toBe("false");
    expect(onSave).toHaveBeenCalledTimes(1);
  });

  it("takes the press before the page's own handlers", () => {
    const page = vi.fn();
    window.addEventListener("keydown", page);
    render(<HotkeyCapture hotkey="Alt+Space" onSave={() => {}} />);
    fireEvent.click(screen.getByRole("button"));
    fireEvent.keyDown(window, { key: "k", ctrlKey: true });
    window.removeEventListener("keydown", page);
    expect(page).not.toHaveBeenCalled();
  });
});

describe("settings screen", () => {
  it("opens on general, or on account when opened for sync, and follows a later sync focus", () => {
    expect(initialSection(null)).toBe("general");
    expect(initialSection("sync")).toBe("account");
    render(<SettingsScreen />);
    expect(screen.getByRole("button", { current: "page" }).textContent).toBe("通用");
    act(() => useNav.setState({ settingsFocus: "sync" }));
    expect(screen.getByRole("button", { current: "page" }).textContent).toBe("账号与订阅");
  });

  it("a memory fact found by search opens the AI section", () => {
    render(<SettingsScreen hosts={{ AiSection: () => <div>记忆列表</div> }} />);
    act(() => useNav.setState({ searchTarget: { kind: "memory", id: "m1" } }));
    expect(screen.getByRole("button", { current: "page" }).textContent).toBe("AI 与隐私");
    expect(screen.getByText("记忆列表")).toBeTruthy();
  });

  it("lists only the sections that are there, in order, and shows hosted ones", () => {
    const Reminders = () => <div>提醒规则在这里</div>;
    const { unmount } = render(<SettingsScreen />);
    expect(screen.getAllByRole("button", { name: /./ }).slice(0, 4).map((b) => b.textContent)).toEqual([
      "通用",
      "连接",
      "账号与订阅",
      "关于",
    ]);
    unmount();
    render(<SettingsScreen hosts={{ RemindersSection: Reminders }} />);
    fireEvent.click(screen.getByRole("button", { name: "提醒" }));
    expect(screen.getByText("提醒规则在这里")).toBeTruthy();
  });

  it("without a cloud address the account section has only the not-configured row", () => {
    render(<SettingsScreen hosts={{ SyncCard: () => <div>同步卡片</div> }} />);
    fireEvent.click(screen.getByRole("button", { name: "账号与订阅" }));
    expect(screen.getByText("云端未配置")).toBeTruthy();
    expect(screen.getByText("开发模式")).toBeTruthy();
    expect(screen.queryByText("同步卡片")).toBeNull();
    expect(screen.queryByText("去登录")).toBeNull();
  });

  it("the about section's feedback button says the channel is closed without an address", () => {
    vi.spyOn(console, "warn").mockImplementation(() => {});
    const push = vi.spyOn(useToasts.getState(), "push");
    render(<SettingsScreen />);
    fireEvent.click(screen.getByRole("button", { name: "关于" }));
    expect(screen.getByText("jyx · the hearthmind · 取自时间之神 Nyskel")).toBeTruthy();
    fireEvent.click(screen.getByRole("button", { name: "去反馈" }));
    expect(push).toHaveBeenCalledWith({ text: FEEDBACK_CLOSED, icon: "bell" });
  });

  it("texts that depend on state", () => {
    expect(hotkeyRowDesc("Alt+Space", "Ctrl+Alt+Space")).toBe(
      "Alt+Space 被别的程序占用(常见如 PowerToys Run),已改用 Ctrl+Alt+Space。",
    );
    expect(hotkeyRowDesc("Alt+Space", "Alt+Space")).toBe("在任何软件里都能按,不用切回 栖禾。");
    expect(legalPage("https://updates.example", "terms")).toBe("https://updates.example/legal/terms.html");
    expect(legalPage("https://updates.example/", "privacy")).toBe("https://updates.example/legal/privacy.html");
    expect(legalPage("", "terms")).toBeNull();
  });
});
