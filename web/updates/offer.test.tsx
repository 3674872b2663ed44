import { act, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { AboutUpdateRow, checkUpdateNow } from "./AboutUpdateRow";
import { classifyUpdateCheck, lastCheckLine, updateCheckHooks, useUpdateOffer } from "./offer";
import { UpdateBanner } from "./UpdateBanner";

const at = new Date(2026, 4, 1, 7, 5).getTime();

function reset() {
  useUpdateOffer.setState({ version: null, apply: null, dismissed: false, lastCheck: null });
}

describe("update offer", () => {
  beforeEach(reset);
  afterEach(() => vi.useRealTimers());

  it("lastCheckLine", () => {
    expect(lastCheckLine(null)).toBe("");
    expect(lastCheckLine({ at, result: "failed" })).toBe(" 上次 07:05 没连上,稍后会自己再查。");
    expect(lastCheckLine({ at, result: "found", version: "0.3.16" })).toBe(" 上次 07:05 查到了新版本 0.3.16。");
    expect(lastCheckLine({ at, result: "found" })).toBe(" 上次 07:05 查到了新版本。");
    expect(lastCheckLine({ at, result: "latest" })).toBe(" 上次 07:05 查过,已是最新。");
  });

  it("an automatic check keeps a dismissed offer of the same version hidden; asking brings it back", () => {
    const toast = vi.fn();
    const apply = vi.fn(async () => {});
    classifyUpdateCheck({ version: "0.3.16", apply }, at, updateCheckHooks(undefined, toast));
    expect(useUpdateOffer.getState()).toMatchObject({ version: "0.3.16", dismissed: false });
    useUpdateOffer.getState().dismiss();
    classifyUpdateCheck({ version: "0.3.16", apply }, at, updateCheckHooks(undefined, toast));
    expect(useUpdateOffer.getState().dismissed).toBe(true);
    classifyUpdateCheck({ version: "0.3.17", apply }, at, updateCheckHooks(undefined, toast));
    expect(useUpdateOffer.getState()).toMatchObject({ version: "0.3.17", dismissed: false });
    useUpdateOffer.getState().dismiss();
    classifyUpdateCheck({ version: "0.3.17", apply }, at, updateCheckHooks({ asked: true }, toast));
    expect(useUpdateOffer.getState().dismissed).toBe(false);
  });

  it("a failed installation shows the toast for 15 s and keeps the offer", async () => {
    const toast = vi.fn();
    const apply = vi.fn(async () => {
      throw "更新包签名校验失败";
    });
    classifyUpdateCheck({ version: "0.3.16", apply }, at, updateCheckHooks(undefined, toast));
    await useUpdateOffer.getState().apply!();
    expect(toast).toHaveBeenCalledWith("更新没装上,稍后重试", "bell", 15000);
    expect(useUpdateOffer.getState().version).toBe("0.3.16");
  });

  it("the banner shows the version and dismisses", async () => {
    const apply = vi.fn(async () => {});
    useUpdateOffer.getState().offer("0.3.16", apply);
    render(<UpdateBanner />);
    expect(screen.getByTestId("update-banner").textContent).toBe(
      "0.3.16 可以更新了下载后重启生效下载并重启装上下次再说",
    );
    fireEvent.click(screen.getByText("下载并重启装上"));
    expect(apply).toHaveBeenCalledTimes(1);
    fireEvent.click(screen.getByTitle("关掉"));
    expect(screen.queryByTestId("update-banner")).toBeNull();
  });

  it("the About row checks on demand and says how it went", async () => {
    vi.useFakeTimers({ toFake: ["Date"] });
    vi.setSystemTime(at);
    const toast = vi.fn();
    const results = ["unavailable", "latest", { version: "0.3.16", apply: async () => {} }] as const;
    const check = vi.fn(async () => results[check.mock.calls.length - 1]);
    render(<AboutUpdateRow check={check} toast={toast} />);
    const row = () => screen.getByText("检查更新").closest(".srow")!;
    expect(row().textContent).toBe("检查更新每 6 小时自动检查。检查");
    await act(async () => fireEvent.click(screen.getByText("检查")));
    expect(toast).toHaveBeenLastCalledWith("这会儿没连上更新服务器 —— 稍后再点一次,开着的时候它也会自己再查", "bell");
    expect(row().textContent).toContain("每 6 小时自动检查。 上次 07:05 没连上,稍后会自己再查。");
    await act(async () => fireEvent.click(screen.getByText("检查")));
    expect(toast).toHaveBeenLastCalledWith("已是最新版本", "check");
    await act(async () => fireEvent.click(screen.getByText("检查")));
    expect(toast).toHaveBeenLastCalledWith("有新版本 0.3.16 —— 窗口顶上那条横幅里可以更新", "bell");
    expect(useUpdateOffer.getState().version).toBe("0.3.16");
  });

  it("a check that throws counts as unavailable", async () => {
    const toast = vi.fn();
    expect(await checkUpdateNow(() => Promise.reject(new Error("x")), toast)).toBe("failed");
  });
});
