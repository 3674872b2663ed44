import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { capabilitiesFor, type UpdateCheck } from "../shell/platformTypes";
import { useToasts } from "../ui/toasts";
import { startPlatformUpdateChecker } from ".";
import { useUpdateOffer } from "./offer";
import { UpdateBanner } from "./UpdateBanner";

function adapter(desktop: boolean, check: () => Promise<UpdateCheck>) {
  return { capabilities: capabilitiesFor(desktop, "linux"), checkUpdate: vi.fn(check) };
}

describe("the main window's update checker and banner", () => {
  beforeEach(() => {
    vi.useFakeTimers();
    useUpdateOffer.setState({ version: null, apply: null, dismissed: false, lastCheck: null });
    useToasts.setState({ toasts: [] });
  });
  afterEach(() => {
    cleanup();
    vi.useRealTimers();
  });

  it("starts only with the updater capability", async () => {
    for (const [desktop, checks] of [
      [false, 0],
      [true, 1],
    ] as const) {
      const a = adapter(desktop, async () => "latest");
      const stop = startPlatformUpdateChecker(a);
      await vi.advanceTimersByTimeAsync(0);
      expect(a.checkUpdate).toHaveBeenCalledTimes(checks);
      expect(stop === null).toBe(!desktop);
      stop?.();
    }
  });

  it("shows no banner when the running version is the latest", async () => {
    const stop = startPlatformUpdateChecker(adapter(true, async () => "latest"));
    render(<UpdateBanner />);
    await act(() => vi.advanceTimersByTimeAsync(0));
    expect(screen.queryByTestId("update-banner")).toBeNull();
    expect(useUpdateOffer.getState().lastCheck).toMatchObject({ result: "latest" });
    stop?.();
  });

  it("offers a found version in the banner; installing runs once at a time, a failure says so and stays", async () => {
    let finish!: (ok: boolean) => void;
    const apply = vi.fn(() => new Promise<void>((res, rej) => (finish = (ok) => (ok ? res() : rej("HTTP 500")))));
    const stop = startPlatformUpdateChecker(adapter(true, async () => ({ version: "0.4.0", apply })));
    render(<UpdateBanner />);
    await act(() => vi.advanceTimersByTimeAsync(0));
    expect(screen.getByTestId("update-banner").textContent).toBe(
      "0.4.0 可以更新了下载后重启生效下载并重启装上下次再说",
    );

    const install = screen.getByText("下载并重启装上");
    fireEvent.click(install);
    fireEvent.click(install);
    expect(apply).toHaveBeenCalledTimes(1);
    expect((install as HTMLButtonElement).disabled).toBe(true);
    await act(async () => finish(false));
    expect(useToasts.getState().toasts.map((t) => [t.text, t.icon, t.ttl])).toEqual([
      ["更新没装上,稍后重试", "bell", 15_000],
    ]);
    expect((install as HTMLButtonElement).disabled).toBe(false);
    fireEvent.click(install);
    expect(apply).toHaveBeenCalledTimes(2);
    await act(async () => finish(true));

    // Both set-aside buttons hide it.
    for (const label of ["下次再说", "关掉"]) {
      useUpdateOffer.setState({ dismissed: false });
      await act(async () => {});
      const button = label === "关掉" ? screen.getByTitle(label) : screen.getByText(label);
      fireEvent.click(button);
      expect(screen.queryByTestId("update-banner")).toBeNull();
    }
    stop?.();
  });
});
