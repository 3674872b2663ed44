import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { useNav } from "../../shell/navigation";
import { afterEach, beforeEach, describe, expect, it, vi, type Mock } from "vitest";
import { useToasts } from "../../ui/toasts";
import { createCloudAccount } from "../cloud/account";
import { MemoryStorage } from "../cloud/memoryStorage";
import { AccountStoreContext, createAccountStore } from "../cloud/useAccount";
import { useApp } from "../prefs";
import { initialSyncStatus, type SyncStatus } from "./engine";
import { useSyncStatus } from "./status";
import { SyncSettings, type SyncActions } from "./SyncSettings";

let actions: { [K in keyof SyncActions]: Mock<SyncActions[K]> };
const store = createAccountStore(createCloudAccount({ base: "http://127.0.0.1:9", storage: new MemoryStorage() }), {
  toast: () => {},
  markSignedIn: () => {},
  now: () => Date.now(),
});

beforeEach(() => {
  actions = {
    syncNow: vi.fn(() => true),
    choose: vi.fn(),
    bringRest: vi.fn(),
    discardUnowned: vi.fn(async () => null as unknown),
    deleteCloudCopy: vi.fn(async () => 3),
    hydrationPending: vi.fn((): string[] => []),
  };
  store.setState({ authed: true });
  useApp.setState({ syncEnabled: true, privacyMode: false });
  useNav.setState({ offline: false, settingsFocus: null });
  useSyncStatus.setState({ status: initialSyncStatus() });
  useToasts.setState({ toasts: [] } as never);
});
afterEach(cleanup);

const status = (over: Partial<SyncStatus>) =>
  act(() => useSyncStatus.getState().set({ ...initialSyncStatus(), phase: "idle", ...over }));
const mount = () =>
  render(
    <AccountStoreContext.Provider value={store}>
      <SyncSettings actions={actions} />
    </AccountStoreContext.Provider>,
  );
const toastTexts = () => useToasts.getState().toasts.map((t) => t.text);

describe("sync card", () => {
  it("asks the bring-or-leave question with the counts and forwards the answers", () => {
    mount();
    status({ phase: "needs-choice", choice: { event: 3, goal: 1 } });
    expect(screen.getByText("这台电脑上已有 3 条日程 / 1 个目标,要带到这个账号吗?")).toBeTruthy();
    expect(screen.queryByText("立即同步")).toBeNull();
    fireEvent.click(screen.getByText("带"));
    fireEvent.click(screen.getByText("不带"));
    fireEvent.click(screen.getByText("删除这些"));
    expect(actions.choose.mock.calls).toEqual([[true], [false]]);
    expect(actions.discardUnowned).toHaveBeenCalledOnce();
  });

  it.each<[string, Partial<SyncStatus>, () => void, string]>([
    [
      "stores loading",
      {},
      () => actions.hydrationPending.mockReturnValue(["schedule"]),
      "现在同步不了:本机数据还没读完。读完它自己会同步。",
    ],
    ["nothing anywhere", { lastOkAt: Date.now() }, () => {}, "现在没有要传的东西 —— 两边都是空的。"],
    ["a pass can start", { lastOkAt: Date.now(), cloudSeq: 4 }, () => {}, "正在同步…"],
    [
      "the engine refuses",
      { lastOkAt: Date.now(), cloudSeq: 4 },
      () => actions.syncNow.mockReturnValue(false),
      "已经在同步了 —— 这一下等它跑完",
    ],
  ])("the manual sync when %s", (_, s, arrange, want) => {
    arrange();
    mount();
    status(s);
    fireEvent.click(screen.getByText("立即同步"));
    fireEvent.click(screen.getByText("立即同步"));
    expect(toastTexts()).toEqual([want]);
  });

  it("offers the declined records again", () => {
    mount();
    status({ lastOkAt: Date.now(), cloudSeq: 2, leftBehind: 2, leftBehindBy: { todo: 2 } });
    expect(screen.getByText("把本机剩下的也带上:2 条待办")).toBeTruthy();
    fireEvent.click(screen.getByText("带上"));
    expect(actions.bringRest).toHaveBeenCalledOnce();
  });

  it("deletes the cloud copy with sync off after a confirming second click", async () => {
    useApp.setState({ syncEnabled: false });
    mount();
    expect(screen.queryByText("立即同步")).toBeNull();
    fireEvent.click(screen.getByRole("button", { name: "删除云端副本" }));
    expect(actions.deleteCloudCopy).not.toHaveBeenCalled();
    await act(async () => fireEvent.click(screen.getByText("确认删除")));
    expect(toastTexts()).toEqual(["云端副本已删除(3 条)"]);
    expect(screen.getByRole("button", { name: "删除云端副本" })).toBeTruthy();
  });

  it("signed out, it offers the sign-in instead of the switch", () => {
    store.setState({ authed: false, showLogin: false });
    mount();
    expect(screen.getByText("登录之后才能开。")).toBeTruthy();
    fireEvent.click(screen.getByText("去登录"));
    expect(store.getState().showLogin).toBe(true);
  });
});
