process.env.TZ = "Asia/Shanghai";
import { act, cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { useApp } from "../../data/prefs";
import { capabilitiesFor } from "../../shell/platformTypes";
import type { MemoryFact } from "../memory/facts";
import { AiPrivacySection, CLEAR_ARM_MS, offlineDesc, pctText, progressLabel, type AiPrivacyPorts } from "./AiPrivacySection";
import { factMeta } from "./lists";

const DAY = 86_400_000;
const NOW = Date.parse("2025-03-05T02:00:00Z");

function ports(over: Partial<AiPrivacyPorts> = {}): AiPrivacyPorts {
  return {
    platform: { os: "linux", capabilities: capabilitiesFor(true, "linux") },
    readiness: { ready: false, busy: false, pct: -1, stage: "" },
    refreshReadiness: vi.fn(),
    installLocalAi: vi.fn(async () => true),
    onComponentsInstalled: vi.fn(),
    facts: [],
    memory: { add: vi.fn(), update: vi.fn(), remove: vi.fn(), restore: vi.fn() },
    sessions: [],
    restoreSession: vi.fn(),
    purgeSession: vi.fn(),
    trimmed: null,
    exportData: vi.fn(async () => ({
      json: true as const,
      ics: false,
      keys: 3,
      attachments: 0,
      missingAttachments: 0,
      trimmed: 0,
      failed: [],
      artifacts: [{ kind: "json" as const, label: "数据(JSON)", bytes: 10 }],
      skippedEvents: 0,
    })),
    clearAll: vi.fn(async () => {}),
    telemetry: { enabled: () => true, set: vi.fn() },
    phoneAvailable: false,
    ...over,
  };
}

beforeEach(() => useApp.setState({ prefsHydrated: true, privacyMode: false, syncEnabled: false }));
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

describe("texts that follow the state", () => {
  it("progress, offline row and memory meta", () => {
    expect([progressLabel("runtime"), progressLabel("model"), progressLabel("")]).toEqual([
      "正在下载离线引擎",
      "正在下载 AI 模型",
      "正在准备离线组件",
    ]);
    expect([pctText(37), pctText(-1)]).toEqual(["37%", "…"]);
    expect(offlineDesc({ ready: false, busy: false, pct: -1, stage: "" })).toBe("未下载(约 700 MB);下载后断网也能聊");
    const worry: MemoryFact = { id: "m1", text: "担心体检", createdAt: new Date(NOW - 10 * DAY).toISOString(), category: "worry", source: { kind: "said", at: "" } };
    expect(factMeta(worry, NOW)).toBe("2月23日 记下 · 20 天后淡出");
    expect(factMeta({ id: "m2", text: "x", createdAt: new Date(NOW).toISOString() }, NOW)).toBe("刚刚记下 · 早期记下的,当时没记来源");
    expect(factMeta({ ...worry, category: "people", source: { kind: "observed", at: "" } }, NOW)).toBe("我观察到的 · 2月23日 记下");
  });

  it("a worry 31 days old is no longer listed", () => {
    const facts: MemoryFact[] = [
      { id: "m1", text: "担心体检", createdAt: new Date(Date.now() - 31 * DAY).toISOString(), category: "worry" },
      { id: "m2", text: "女儿叫小满", createdAt: new Date(Date.now() - 31 * DAY).toISOString(), category: "people" },
    ];
    render(<AiPrivacySection ports={ports({ facts })} />);
    expect(screen.queryByText("担心体检")).toBeNull();
    expect(screen.getByText("女儿叫小满")).toBeTruthy();
    expect(screen.getByText("1 条 · 只存本机")).toBeTruthy();
  });
});

describe("AiPrivacySection", () => {
  it("switching privacy on without the components and cancelling leaves it off and downloads nothing", async () => {
    const p = ports({ confirm: () => false });
    render(<AiPrivacySection ports={p} />);
    const toggle = screen.getAllByRole("button", { pressed: false })[0];
    await act(async () => fireEvent.click(toggle));
    expect(useApp.getState().privacyMode).toBe(false);
    expect(p.installLocalAi).not.toHaveBeenCalled();
  });

  it("accepting installs first, starts the assistant cache over, then turns privacy on", async () => {
    const p = ports({ confirm: () => true });
    render(<AiPrivacySection ports={p} />);
    await act(async () => fireEvent.click(screen.getAllByRole("button", { pressed: false })[0]));
    expect(p.installLocalAi).toHaveBeenCalled();
    expect(p.onComponentsInstalled).toHaveBeenCalled();
    expect(useApp.getState().privacyMode).toBe(true);
  });

  it("shows the download at 37 % of the model", () => {
    render(<AiPrivacySection ports={ports({ readiness: { ready: false, busy: true, pct: 37, stage: "model" } })} />);
    const row = screen.getByTestId("ai-progress");
    expect(row.textContent).toContain("正在下载 AI 模型");
    expect(row.textContent).toContain("37%");
  });

  it("the clear button disarms after two minutes; a second press in time clears", async () => {
    vi.useFakeTimers();
    const p = ports();
    render(<AiPrivacySection ports={p} />);
    fireEvent.click(screen.getByText("清除"));
    expect(screen.getByText("再点一次确认清除")).toBeTruthy();
    act(() => vi.advanceTimersByTime(CLEAR_ARM_MS));
    expect(screen.getByText("清除")).toBeTruthy();
    fireEvent.click(screen.getByText("清除"));
    await act(async () => fireEvent.click(screen.getByText("再点一次确认清除")));
    expect(p.clearAll).toHaveBeenCalledTimes(1);
  });

  it("without sync there is no 先同步 and no sync rows in the data-flow list", () => {
    render(
      <AiPrivacySection
        ports={ports({
          sync: { status: { pushedTotal: 3, pending: 2 }, syncNow: vi.fn(), flowText: "开着时,同步……", pullText: "每分钟对一次" },
        })}
      />,
    );
    expect(screen.queryByText("先同步")).toBeNull();
    expect(screen.queryByText("多设备同步")).toBeNull();
    cleanup();
    useApp.setState({ syncEnabled: true });
    render(
      <AiPrivacySection
        ports={ports({
          sync: { status: { pushedTotal: 3, pending: 2 }, syncNow: vi.fn(), flowText: "开着时,同步……", pullText: "每分钟对一次" },
        })}
      />,
    );
    expect(screen.getByText("先同步")).toBeTruthy();
    expect(screen.getAllByText("多设备同步")).toHaveLength(2);
  });
});
