// The general, connect, account and about sections of the settings screen.
import { useCallback, useEffect, useState, type ComponentType } from "react";
import { AboutUpdateRow, updateToast } from "../../updates";
import { platform } from "../../shell/platform";
import { shellInternals } from "../../shell/internals";
import { useNav } from "../../shell/navigation";
import { Badge, Button, firstCharacters, Toggle } from "../../ui/controls";
import { useToasts } from "../../ui/toasts";
import { useAccount } from "../cloud/useAccount";
import { useApp, type Prefs } from "../prefs";
import { HOTKEY_SAVED, HotkeyCapture } from "./HotkeyCapture";
import { SegmentedPicker, SettingsGroup, SettingsRow } from "./rows";

export const NICKNAME_MAX = 12;

/** The hotkey row's description. */
export function hotkeyRowDesc(hotkey: string, active: string): string {
  if (active && active !== hotkey)
    return hotkey + " 被别的程序占用(常见如 PowerToys Run),已改用 " + active + "。";
  return "在任何软件里都能按,不用切回 栖禾。";
}

export function GeneralSection() {
  const s = useApp();
  const set = (patch: Partial<Prefs>) => useApp.getState().setPrefs(patch);
  const caps = platform.capabilities;
  const saveHotkey = useCallback((combo: string) => {
    useApp.getState().setPrefs({ hotkey: combo });
    useToasts.getState().push({ text: HOTKEY_SAVED, icon: "check" });
  }, []);
  return (
    <>
      <SettingsGroup title="称呼">
        <SettingsRow title="怎么称呼你" desc="简报和问候会用它;留空就叫「你好」。">
          <input
            className="field srow-input"
            placeholder="你的称呼"
            aria-label="怎么称呼你"
            value={s.nickname}
            onChange={(e) => set({ nickname: firstCharacters(e.target.value, NICKNAME_MAX) })}
          />
        </SettingsRow>
      </SettingsGroup>
      <SettingsGroup title="启动与常驻">
        {caps.autostart ? (
          <SettingsRow title="开机时自动启动" desc="静默启动到托盘,不弹窗。">
            <Toggle on={s.autostart} onChange={() => set({ autostart: !s.autostart })} />
          </SettingsRow>
        ) : null}
        {caps.tray ? (
          <SettingsRow title="关闭窗口时" desc="栖禾 关窗不退出,提醒才不会漏。">
            <Badge>收到托盘</Badge>
          </SettingsRow>
        ) : null}
        <SettingsRow
          title="显示工具调用的详情"
          desc="每次工具调用把「形参:实参」摊开,并且把没被接受的那几次也留在对话里。开发阶段默认开着。"
        >
          <Toggle on={s.devVerbose} onChange={() => set({ devVerbose: !s.devVerbose })} />
        </SettingsRow>
        <SettingsRow title="打开时停在">
          <SegmentedPicker
            label="打开时停在"
            value={s.startView}
            options={[
              { v: "today", label: "今天" },
              { v: "reminders", label: "提醒" },
            ]}
            onChange={(v) => set({ startView: v })}
          />
        </SettingsRow>
      </SettingsGroup>
      {caps.hotkey ? (
        <SettingsGroup title="快捷键">
          <SettingsRow title="唤起迷你条" desc={hotkeyRowDesc(s.hotkey, s.activeHotkey)}>
            <HotkeyCapture hotkey={s.hotkey} onSave={saveHotkey} />
          </SettingsRow>
          <SettingsRow title="从迷你条展开主窗">
            <Badge>Ctrl + Enter</Badge>
          </SettingsRow>
          <SettingsRow title="新对话">
            <Badge>Ctrl + N</Badge>
          </SettingsRow>
        </SettingsGroup>
      ) : null}
      {caps.mini ? (
        <SettingsGroup title="迷你条">
          <SettingsRow title="失去焦点就隐藏" desc="像输入法那样,点别处自动收。">
            <Toggle on={s.miniAutoHide} onChange={() => set({ miniAutoHide: !s.miniAutoHide })} />
          </SettingsRow>
          <SettingsRow title="出现位置">
            <SegmentedPicker
              label="出现位置"
              value={s.miniPos}
              options={[
                { v: "top", label: "屏幕中上方" },
                { v: "center", label: "正中" },
              ]}
              onChange={(v) => set({ miniPos: v })}
            />
          </SettingsRow>
        </SettingsGroup>
      ) : null}
      <SettingsGroup title="外观与语言">
        <SettingsRow title="主题" desc="选择浅色、深色，或跟随系统。">
          <SegmentedPicker
            label="主题"
            value={s.appearance}
            options={[
              { v: "light", label: "浅色" },
              { v: "dark", label: "深色" },
              { v: "system", label: "跟随系统" },
            ]}
            onChange={(v) => set({ appearance: v })}
          />
        </SettingsRow>
        <SettingsRow title="语言" desc="回话用英语;界面仍是中文。">
          <SegmentedPicker
            label="语言"
            value={s.replyLang}
            options={[
              { v: "zh", label: "简体中文" },
              { v: "en", label: "English" },
            ]}
            onChange={(v) => set({ replyLang: v })}
          />
        </SettingsRow>
        <SettingsRow title="一周从哪天开始">
          <SegmentedPicker
            label="一周从哪天开始"
            value={s.weekStart}
            options={[
              { v: 1, label: "周一" },
              { v: 0, label: "周日" },
            ]}
            onChange={(v) => set({ weekStart: v })}
          />
        </SettingsRow>
      </SettingsGroup>
    </>
  );
}

const CONNECT_CARDS: { title: string; desc: string; plan?: string; dim?: boolean }[] = [
  { title: "邮箱", desc: "会议邀请、账单、快递自动变成候选日程与提醒(IMAP 只读)", plan: "计划 " + "v1.1" },
  { title: "日历", desc: "订阅 ICS 只读,外部日程合并进视图", plan: "计划 " + "v1.1" },
  { title: "微信", desc: "公众号里随手发一句,栖禾 帮你记;提醒也能推到手机" },
  { title: "收件箱", desc: "候选日程 / 待办逐条确认后才落库", dim: true },
];

export function ConnectSection() {
  return (
    <SettingsGroup title="连接" note="未开通">
      {CONNECT_CARDS.map((c) => (
        <div key={c.title} className={"srow connect-card" + (c.dim ? " dim" : "")}>
          <div className="srow-label">
            <div className="srow-title">{c.title}</div>
            <div className="srow-desc">{c.desc}</div>
            {c.plan ? <div className="srow-plan">{c.plan}</div> : null}
          </div>
          <div className="srow-ctl">
            <Badge>未开通</Badge>
          </div>
        </div>
      ))}
      <div className="srow-foot">所有连接单独授权、随时断开;凭据只存本机。</div>
      <div className="srow-foot danger">
        栖禾 不读、也读不到你的微信聊天记录。微信通道只有一种用法:公众号消息录入与提醒推送。
      </div>
    </SettingsGroup>
  );
}

/** The sections other parts of the program supply to the settings screen. */
export interface SettingsHosts {
  /** Bound identities and their binding rows, under a signed-in account. */
  AccountBindings?: ComponentType;
  /** The sync card, shown under the account when the cloud is configured. */
  SyncCard?: ComponentType;
  /** The interface-latency summary of the about section. */
  latencySummary?: () => string;
}

export function AccountSection({ hosts }: { hosts: SettingsHosts }) {
  const a = useAccount();
  const syncFocused = useNav((s) => s.settingsFocus === "sync");
  const [confirming, setConfirming] = useState(false);
  if (!a.enabled)
    return (
      <SettingsGroup title="账号">
        <SettingsRow
          title="云端未配置"
          desc="构建时设置云端服务地址(NYSK_CLOUD_BASE)后,就能用邮箱登录和云端对话;本机的日程、提醒和对话不受影响。"
        >
          <Badge>开发模式</Badge>
        </SettingsRow>
      </SettingsGroup>
    );
  const { AccountBindings, SyncCard } = hosts;
  return (
    <>
      <SettingsGroup title="账号">
        {!a.authed ? (
          <SettingsRow title="还没登录" desc="登录后能用云端对话">
            <Button onClick={() => a.openLogin()}>去登录</Button>
          </SettingsRow>
        ) : (
          <>
            <SettingsRow title={a.identityMasked || a.phoneMasked || "已登录"} desc="验证码登录">
              {confirming ? null : (
                <Button v="o" onClick={() => setConfirming(true)}>
                  退出登录
                </Button>
              )}
            </SettingsRow>
            {AccountBindings ? <AccountBindings /> : null}
            {a.meState === "failed" ? (
              <SettingsRow title="账号信息没取到" desc="你已经登录了,日程和提醒照常。">
                <Button v="o" onClick={() => void a.syncMe()}>
                  重试
                </Button>
              </SettingsRow>
            ) : null}
            {confirming ? (
              <SettingsRow title="本地的日程、待办、记忆不受影响,退出后仍可继续使用。">
                <Button
                  v="d"
                  onClick={() => {
                    setConfirming(false);
                    a.logout();
                  }}
                >
                  退出
                </Button>
                <Button v="g" onClick={() => setConfirming(false)}>
                  留下
                </Button>
              </SettingsRow>
            ) : null}
          </>
        )}
      </SettingsGroup>
      {SyncCard ? (
        <div className={syncFocused ? "sync-focus" : undefined} data-testid="settings-sync">
          <SettingsGroup title="同步">
            <SyncCard />
          </SettingsGroup>
        </div>
      ) : null}
    </>
  );
}

/** The version the shell reports; null while reading, "" when it cannot be read. */
function useShellVersion(): string | null {
  const [version, setVersion] = useState<string | null>(null);
  useEffect(() => {
    let alive = true;
    const shell = shellInternals();
    const ask = shell ? shell.invoke<string>("plugin:app|version", {}) : Promise.reject(new Error("no shell"));
    ask.then(
      (v) => alive && setVersion(typeof v === "string" && v ? v : ""),
      () => alive && setVersion(""),
    );
    return () => {
      alive = false;
    };
  }, []);
  return version;
}

export const FEEDBACK_CLOSED = "反馈通道未开通";

function openFeedback(): void {
  const url = __NYSK_SETTINGS__.feedbackUrl;
  if (!url) {
    console.warn("[settings] 没有设置反馈地址(NYSK_FEEDBACK_URL),反馈按钮暂时不可用");
    useToasts.getState().push({ text: FEEDBACK_CLOSED, icon: "bell" });
    return;
  }
  void platform.openExternal(url);
}

/** The maker's legal page on its web host, or null when no host is configured. */
export function legalPage(host: string, page: "terms" | "privacy"): string | null {
  if (!host) return null;
  return host.replace(/\/+$/, "") + "/legal/" + page + ".html";
}

export function AboutSection({ hosts }: { hosts: SettingsHosts }) {
  const version = useShellVersion();
  const terms = legalPage(__NYSK_SETTINGS__.webHost, "terms");
  const privacy = legalPage(__NYSK_SETTINGS__.webHost, "privacy");
  return (
    <>
      <SettingsGroup title="关于">
        <SettingsRow title="栖禾" desc="jyx · the hearthmind · 取自时间之神 Nyskel">
          <Badge tone="accent">{version === null ? "…" : version || "dev(浏览器预览)"}</Badge>
        </SettingsRow>
        <SettingsRow title="更新通道" desc="内测通道:功能先到,坑也先到。正式版下载地址随通道开通提供。">
          <Badge>内测</Badge>
        </SettingsRow>
        {hosts.latencySummary ? (
          <SettingsRow
            title="界面响应"
            desc={"交互 → 屏上变化(不含 0.18s 的颜色过渡):" + hosts.latencySummary()}
          >
            <Badge>本机</Badge>
          </SettingsRow>
        ) : null}
        <AboutUpdateRow check={() => platform.checkUpdate()} toast={updateToast} />
        <SettingsRow title="反馈" desc="问卷 / 群">
          <Button v="o" onClick={openFeedback}>
            去反馈
          </Button>
        </SettingsRow>
        {terms && privacy ? (
          <SettingsRow title="用户协议与隐私政策">
            <Button v="g" onClick={() => void platform.openExternal(terms)}>
              用户协议
            </Button>
            <Button v="g" onClick={() => void platform.openExternal(privacy)}>
              隐私政策
            </Button>
          </SettingsRow>
        ) : null}
      </SettingsGroup>
      <p className="settings-notice">
        栖禾会陪你聊,但它不是医生也不是心理咨询师。遇到严重的情绪困扰,请找专业的人帮忙。 产品不适合未满 18 岁独立使用。
      </p>
    </>
  );
}
