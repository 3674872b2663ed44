// "AI 与隐私": privacy mode, the offline components, memory, deleted conversations, export and
// clear-all, and how each kind of data leaves the device.
import { useEffect, useRef, useState } from "react";
import { Download } from "lucide-react";
import { clearWarningText, EXPORT_NOTE, exportFailedStoresText, exportResultText, type ExportResult, type SyncCounts } from "../../data/export";
import { useApp } from "../../data/prefs";
import { SettingsGroup, SettingsRow } from "../../data/settings/rows";
import { LEAVING_PRIVACY, PRIVACY_SYNC_WARNING, PRIVATE_TURN_NOTICE, PRIVATE_TURN_SHORT } from "../../data/settings/privacyTexts";
import { isMobileOs, type Platform } from "../../shell/platformTypes";
import { platform as defaultPlatform } from "../../shell/platform";
import { Badge, ProgressBar, Toggle } from "../../ui/controls";
import { useToasts } from "../../ui/toasts";
import { LOCAL_AI_SIZE_NOTE } from "../localAi/readiness";
import type { MemoryFact } from "../memory/facts";
import type { ChatSession } from "../chat/types";
import { DeletedSessionsList, MemoryList } from "./lists";
import "./aiSettings.css";

export const CLEAR_ARM_MS = 120_000;
export const WEATHER_DOMAIN = "open-meteo.com";

export interface ReadinessView {
  ready: boolean;
  busy: boolean;
  pct: number;
  stage: string;
}

/** What the section reads and calls; the settings host joins these to the stores. */
export interface AiPrivacyPorts {
  platform?: Pick<Platform, "os" | "capabilities">;
  readiness: ReadinessView;
  refreshReadiness(): void;
  installLocalAi(): Promise<boolean>;
  /** The assistant cache starts over after the offline components arrive. */
  onComponentsInstalled?(): void;
  facts: readonly MemoryFact[];
  memory: { add(text: string): void; update(id: string, text: string): void; remove(id: string): void; restore(fact: MemoryFact): void };
  sessions: readonly ChatSession[];
  restoreSession(id: string): void;
  purgeSession(id: string): void;
  trimmed: number | null;
  exportData(): Promise<ExportResult>;
  clearAll(): Promise<void>;
  telemetry: { enabled(): boolean; set(on: boolean): void };
  phoneAvailable: boolean;
  sync?: { status: SyncCounts | null; syncNow(): void; flowText: string; pullText: string };
  memoryTarget?: string | null;
  clearMemoryTarget?(): void;
  confirm?(text: string): boolean;
}

export function progressLabel(stage: string): string {
  if (stage === "runtime") return "正在下载离线引擎";
  if (stage === "model") return "正在下载 AI 模型";
  return "正在准备离线组件";
}

export const pctText = (pct: number) => (pct >= 0 ? pct + "%" : "…");

export function offlineDesc(r: ReadinessView): string {
  if (r.busy) return "下载中…";
  if (r.ready) return "已就绪 · 断网时自动接管,对话继续";
  return "未下载(" + LOCAL_AI_SIZE_NOTE + ");下载后断网也能聊";
}

export function dataRowText(syncOn: boolean): string {
  return (
    (syncOn ? "存在这台电脑上,也保存在我们的服务器上(多设备同步开着,见下一行);" : "存在这台电脑上,") +
    "本机数据库未加密;和云端的栖禾对话时,称呼、回复语言、近期日程、近期工时,以及你最近记下的最多 8 条记忆(每轮都带,与你问什么无关)会作为上下文一起发送(隐私模式那一轮不发);另外,它为了回答你会按需去查你的数据,查到的备注、子任务、目标、习惯、提醒、专注记录、其它会话的消息正文和已添加到条目的附件内容，会随这一轮发给云服务及模型服务商。隐私模式中的消息和条目及其附件只供本机助理读取。"
  );
}

const CLEAR_DESC =
  "抹掉本机的全部数据 —— 对话、日程、待办、时间槽、记忆、目标与习惯(含全部打卡)、专注记录、提醒记录、偏好、附件(连同文件),一样不留,也会退出登录;应用里就找不回来了。每天自生的那几条提醒(简报、喝水、回顾)会重新出现 —— 那是新生成的,不是没清掉。「匿名使用情况」关着的,清完仍然关着" +
  "。";
export const CLEAR_FAILED_TEXT = "清除未完成；部分数据可能已移除。请先核对或导出剩余数据，再决定是否重试。";
export const EXPORT_FAILED_TOAST = "导出没成功 —— 先别清除,再试一次";

type ClearState = "idle" | "armed" | "clearing" | "failed";

/** The clear button: armed by a first press for two minutes, cleared by a second. */
function useClearArm() {
  const [state, setState] = useState<ClearState>("idle");
  const row = useRef<HTMLDivElement>(null);
  useEffect(() => {
    if (state !== "armed") return;
    const timer = setTimeout(() => setState("idle"), CLEAR_ARM_MS);
    const outside = (e: PointerEvent) => {
      if (row.current && !row.current.contains(e.target as Node)) setState("idle");
    };
    const blur = () => setState("idle");
    document.addEventListener("pointerdown", outside, true);
    window.addEventListener("blur", blur);
    return () => {
      clearTimeout(timer);
      document.removeEventListener("pointerdown", outside, true);
      window.removeEventListener("blur", blur);
    };
  }, [state]);
  return { state, setState, row };
}

function toast(text: string, icon: "check" | "bell", ttl?: number) {
  useToasts.getState().push({ text, icon, ...(ttl ? { ttl } : {}) });
}

export function AiPrivacySection({ ports }: { ports: AiPrivacyPorts }) {
  const privacyMode = useApp((s) => s.privacyMode);
  const syncEnabled = useApp((s) => s.syncEnabled);
  const p = ports.platform ?? defaultPlatform;
  const mobile = isMobileOs(p.os);
  const localAi = p.capabilities.localAi;
  const updater = p.capabilities.updater;
  const r = ports.readiness;
  const syncOn = syncEnabled && !!ports.sync;
  const [exporting, setExporting] = useState(false);
  const [failedStores, setFailedStores] = useState<string[]>([]);
  const [clearExport, setClearExport] = useState<string | null>(null);
  const [tracking, setTracking] = useState(() => ports.telemetry.enabled());
  const clear = useClearArm();
  const refresh = useRef(ports.refreshReadiness);
  refresh.current = ports.refreshReadiness;

  // On opening, and whenever an installation ends.
  useEffect(() => {
    refresh.current();
  }, [r.busy]);

  const install = async () => {
    const ok = await ports.installLocalAi();
    if (ok) ports.onComponentsInstalled?.();
    return ok;
  };

  const togglePrivacy = async () => {
    const set = (on: boolean) => useApp.getState().setPrefs({ privacyMode: on });
    if (privacyMode) {
      set(false);
      toast(LEAVING_PRIVACY, "bell", 7000);
      return;
    }
    if (!mobile && !r.ready) {
      const ask = ports.confirm ?? ((t: string) => window.confirm(t));
      if (!ask("隐私模式会把对话完全放在本机处理,需要先下载离线 AI 组件(" + LOCAL_AI_SIZE_NOTE + ")。" + "\n" + "现在下载吗?"))
        return;
      if (!(await install())) return;
    }
    set(true);
  };

  const runExport = async (fromClear: boolean) => {
    setFailedStores([]);
    setExporting(true);
    try {
      const result = await ports.exportData();
      setFailedStores(result.failed);
      const text = exportResultText(
        result.artifacts,
        result.trimmed,
        result.missingAttachments,
        result.failed,
        fromClear ? "你刚导出了" : "已导出",
      );
      if (fromClear) {
        setClearExport(text);
        clear.setState("armed");
      } else toast(text, "check");
    } catch (e) {
      console.error("[export] 导出失败", e);
      if (fromClear) {
        toast(EXPORT_FAILED_TOAST, "bell");
        clear.setState("armed");
      } else toast(EXPORT_FAILED_TOAST, "bell");
    } finally {
      setExporting(false);
    }
  };

  const pressClear = async () => {
    if (clear.state !== "armed") {
      setClearExport(null);
      clear.setState("armed");
      return;
    }
    clear.setState("clearing");
    try {
      await ports.clearAll();
    } catch (e) {
      console.error("[clear] 清除失败", e);
      clear.setState("failed");
    }
  };

  const status = ports.sync?.status ?? null;
  const showSyncFirst = syncOn && !!status && status.pushedTotal > 0 && status.pending > 0;
  const privacyDesc =
    (r.ready
      ? "开启后强制本地处理,这一轮说的话不出机、不自动抽取记忆。"
      : "开启需先下载离线 AI 组件(" + LOCAL_AI_SIZE_NOTE + ")。") +
    PRIVATE_TURN_SHORT +
    (syncOn ? PRIVACY_SYNC_WARNING : "");

  return (
    <div className="ai-settings" data-testid="ai-settings">
      <h2 className="settings-section-h">AI 与隐私</h2>
      <SettingsGroup>
        {mobile ? (
          <SettingsRow
            title="隐私模式"
            desc={privacyMode ? "云同步已断开;关闭后恢复。" : "开启后断开云同步,日程与记忆不再上云。"}
          >
            <Toggle on={privacyMode} onChange={() => void togglePrivacy()} />
          </SettingsRow>
        ) : localAi ? (
          <SettingsRow title="隐私模式" desc={privacyDesc}>
            <Toggle on={privacyMode} disabled={r.busy} onChange={() => void togglePrivacy()} />
          </SettingsRow>
        ) : null}
        {localAi && r.busy ? (
          <div className="srow ai-progress" data-testid="ai-progress">
            <div className="srow-label">
              <div className="ai-progress-h">
                <span className="srow-title">{progressLabel(r.stage)}</span>
                <span className="ai-pct">{pctText(r.pct)}</span>
              </div>
              <ProgressBar percent={r.pct} />
              <div className="srow-desc">后台下载,完成后离线可用</div>
            </div>
          </div>
        ) : null}
        {localAi ? (
          <SettingsRow title="离线模式" desc={offlineDesc(r)}>
            {r.busy ? (
              <Badge>下载中</Badge>
            ) : r.ready ? (
              <Badge tone="success">已就绪</Badge>
            ) : (
              <button type="button" className="bo t-press" onClick={() => void install()}>
                下载
              </button>
            )}
          </SettingsRow>
        ) : null}
      </SettingsGroup>
      <SettingsGroup>
        <MemoryList
          facts={ports.facts}
          syncOn={syncOn}
          {...ports.memory}
          target={ports.memoryTarget}
          clearTarget={ports.clearMemoryTarget}
        />
      </SettingsGroup>
      <SettingsGroup>
        <DeletedSessionsList sessions={ports.sessions} restore={ports.restoreSession} purge={ports.purgeSession} />
      </SettingsGroup>
      <SettingsGroup>
        <SettingsRow
          title="导出我的数据"
          desc="本机全部数据 → 一份 JSON(按库里的每一项,不挑);日程另出一份 ICS"
          note={ports.trimmed && ports.trimmed > 0 ? "更早的 " + ports.trimmed + " 条没有保留在这台设备上" : undefined}
          warn={failedStores.length ? exportFailedStoresText(failedStores) : undefined}
        >
          <button type="button" className="bo t-press" disabled={exporting} onClick={() => void runExport(false)}>
            <Download size={14} aria-hidden /> 导出
          </button>
        </SettingsRow>
        <div ref={clear.row}>
          <SettingsRow
            title="清除全部数据"
            desc={CLEAR_DESC + clearWarningText(status, syncOn)}
            warn={
              clear.state === "failed"
                ? CLEAR_FAILED_TEXT
                : clear.state === "armed"
                  ? (clearExport ? clearExport + " " : "") + EXPORT_NOTE
                  : undefined
            }
          >
            {showSyncFirst ? (
              <button type="button" className="bo t-press" onClick={() => ports.sync?.syncNow()}>
                先同步
              </button>
            ) : null}
            {clear.state === "armed" ? (
              <button type="button" className="bo t-press" disabled={exporting} onClick={() => void runExport(true)}>
                {exporting ? "正在导出…" : "先导出一份"}
              </button>
            ) : null}
            <button
              type="button"
              className={clear.state === "armed" ? "bp danger t-press" : "bo t-press"}
              disabled={clear.state === "clearing"}
              onClick={() => void pressClear()}
            >
              {clear.state === "clearing" ? "正在清除…" : clear.state === "armed" ? "再点一次确认清除" : "清除"}
            </button>
          </SettingsRow>
        </div>
      </SettingsGroup>
      <SettingsGroup title="你的数据怎么走" note="对着代码逐条核的">
        <div className="flow-h">你用到才发生的</div>
        <SettingsRow title="日程 · 待办 · 记忆" desc={dataRowText(syncOn)} />
        {syncOn && ports.sync ? <SettingsRow title="多设备同步" desc={ports.sync.flowText} /> : null}
        <SettingsRow title="隐私模式" desc={PRIVATE_TURN_NOTICE + (syncOn ? PRIVACY_SYNC_WARNING : "")} />
        <SettingsRow title="邮箱" desc="只在你登录或绑定时:收验证码;之后作为账号标识加密存在服务器。" />
        {ports.phoneAvailable ? (
          <SettingsRow
            title="手机号"
            desc="只在你登录或绑定时:号码交给短信服务商(阿里云)发验证码;之后作为账号标识加密存在服务器。"
          />
        ) : null}
        <SettingsRow title="登录令牌" desc="登录后明文存在这台电脑上,退出登录即清除;共用电脑请用完退出。" />
        <SettingsRow
          title="云端对话"
          desc={
            "内容发到我们的服务器,再转给模型提供方;随行一个由账号派生的固定编号(不是账号本身,不含邮箱或姓名),一起交给模型提供方,它能把你历次对话串起来。他们按各自的政策处理,不受我们控制。我们的服务器只记用量,不存对话内容。" +
            (r.ready ? "切到本机模型时,这一条走本机,不发服务器。" : "")
          }
        />
        <SettingsRow
          title="天气"
          desc={"只在你填了城市时:城市名发给第三方 " + WEATHER_DOMAIN + " 换天气;没填就什么都不发。"}
        />
        <div className="flow-h">你什么都不做也会发生的</div>
        <SettingsRow
          title="匿名使用情况"
          desc="随机安装编号 + 版本号 + 事件名和报错;不含对话与日程内容。关掉即停,重开也换新编号。"
        >
          <Toggle
            on={tracking}
            onChange={() => {
              ports.telemetry.set(!tracking);
              setTracking(!tracking);
            }}
          />
        </SettingsRow>
        {updater ? (
          <SettingsRow
            title="检查更新"
            desc="启动时、以及开着的时候每 6 小时,向更新服务器问一次有没有新版本(没问成会隔 5 分钟再问一次,断网恢复时补问一次);不带账号。"
          />
        ) : null}
        {syncOn && ports.sync ? <SettingsRow title="多设备同步" desc={ports.sync.pullText} /> : null}
        <div className="srow-foot">
          这份清单是对着代码逐条核出来的,但它在原理上关不上 —— 应用允许向任意 https 地址发请求。所以我们不声称完整。
        </div>
      </SettingsGroup>
    </div>
  );
}
