// The main window's frame: the desktop shell (banners, rail, the current view beside the chat
// column) or the phone shell by window width, with the onboarding host, the toaster and the badge.
import { useEffect, useState, type ComponentType, type ReactNode } from "react";
import { useShallow } from "zustand/react/shallow";
import { useAccount } from "../../data/cloud/useAccount";
import { useApp } from "../../data/prefs";
import { isMobileOs } from "../platformTypes";
import { platform } from "../platform";
import { UpdateBanner } from "../../updates";
import { Toaster } from "../../ui/Toaster";
import { useGateInput } from "../entryGate";
import { accountBanner, CHAT_WIDTH, channelBadgeText, chatColumn, pickShellLayout } from "../layout";
import { useNav } from "../navigation";
import type { ChatPaneProps, ShellViews } from "../subsystem";
import { LeftRail } from "./LeftRail";
import { PhoneShell } from "./PhoneShell";
import "./desk.css";

/** The window's inner width, again on every resize (1280 without a window). */
export function useViewportWidth(): number {
  const read = () => (typeof window === "undefined" ? 1280 : window.innerWidth);
  const [width, setWidth] = useState(read);
  useEffect(() => {
    const update = () => setWidth(read());
    window.addEventListener("resize", update);
    return () => window.removeEventListener("resize", update);
  }, []);
  return width;
}

/** Makes its content inert while the entry gate is up. */
export function GateInert({
  gateVisible,
  className,
  children,
}: {
  gateVisible: boolean;
  className?: string;
  children: ReactNode;
}) {
  return (
    <div className={className} {...(gateVisible ? { inert: true, "data-gate-inert": "1" } : {})}>
      {children}
    </div>
  );
}

export function OnboardingOverlay({ gateVisible, views }: { gateVisible: boolean; views: ShellViews }) {
  const Flow = views.onboarding;
  if (gateVisible || !Flow) return null;
  return <Flow />;
}

/** A workspace view beside the chat column: none on phones, collapsed below 1,100 px unless toggled. */
export function WorkspaceLayout({ chatPane: ChatPane, children }: { chatPane?: ComponentType<ChatPaneProps>; children: ReactNode }) {
  const width = useViewportWidth();
  const [override, setOverride] = useState<boolean | null>(null);
  const column = chatColumn(width, override);
  const collapsed = column === "collapsed";
  return (
    <div className="workspace-layout">
      <div className="workspace-content">{children}</div>
      {column !== "none" && ChatPane ? (
        <aside
          className={"workspace-chat" + (collapsed ? " is-collapsed" : "")}
          style={{ width: collapsed ? 0 : CHAT_WIDTH }}
          data-testid="workspace-chat"
        >
          <ChatPane collapsed={collapsed} onToggle={() => setOverride(!collapsed)} />
        </aside>
      ) : null}
    </div>
  );
}

const BANNER_TEXTS = {
  "me-failed": "账号信息没取到",
  zero: "现在还没有可用的登录方式",
  invite: "现在可以登录了",
} as const;

export function AccountBanners() {
  const gate = useGateInput();
  const a = useAccount(
    useShallow((s) => ({
      meState: s.meState,
      dismissed: s.meBannerDismissed,
      syncMe: s.syncMe,
      dismissMeBanner: s.dismissMeBanner,
      openLogin: s.openLogin,
    })),
  );
  const kind = accountBanner(gate, { state: a.meState, dismissed: a.dismissed });
  if (!kind) return null;
  const setPrefs = useApp.getState().setPrefs;
  return (
    <div className="banner" role="status" data-testid="account-banner" data-kind={kind}>
      <span className="banner-t">{BANNER_TEXTS[kind]}</span>
      {kind === "zero" ? <span className="banner-s">先用着</span> : null}
      {kind === "invite" ? <span className="banner-s">登录后可用云端对话</span> : null}
      <span className="banner-acts">
        {kind === "me-failed" ? (
          <>
            <button type="button" className="bo t-press" disabled={a.meState !== "failed"} onClick={() => void a.syncMe()}>
              重试
            </button>
            <button type="button" className="bg t-press" onClick={() => a.dismissMeBanner()}>
              知道了
            </button>
          </>
        ) : kind === "zero" ? (
          <button type="button" className="bg t-press" onClick={() => setPrefs({ zeroBannerClosed: true })}>
            知道了
          </button>
        ) : (
          <>
            <button type="button" className="bp t-press" onClick={() => a.openLogin()}>
              去登录
            </button>
            <button type="button" className="bg t-press" onClick={() => setPrefs({ inviteClosed: true })}>
              以后再说
            </button>
          </>
        )}
      </span>
    </div>
  );
}

export function ChannelBadge() {
  const text = channelBadgeText(__NYSK_SETTINGS__.channel);
  if (!text) return null;
  return (
    <div className="channel-badge" aria-hidden="true">
      {text}
    </div>
  );
}

/** The current view: exactly one of the six, workspace views beside the chat column. */
export function CurrentView({ views }: { views: ShellViews }) {
  const view = useNav((s) => s.view);
  const page = views.pages[view];
  if (!page) return <div className="view-empty" data-testid={"view-" + view} />;
  const Page = page.component;
  if (!page.workspace) return <Page />;
  return (
    <WorkspaceLayout chatPane={views.chatPane}>
      <Page />
    </WorkspaceLayout>
  );
}

export function DesktopShell({ gateVisible, views }: { gateVisible: boolean; views: ShellViews }) {
  const width = useViewportWidth();
  const layout = pickShellLayout(platform.kind !== "mock" && isMobileOs(platform.os), width);
  if (layout !== "desktop") return <PhoneShell gateVisible={gateVisible} views={views} layout={layout} />;
  return (
    <>
      <GateInert gateVisible={gateVisible} className="desk">
        <div className="desk-col">
          <UpdateBanner />
          <AccountBanners />
          <div className="desk-row">
            <LeftRail views={views} />
            <main className="desk-view" data-testid="main-root">
              <CurrentView views={views} />
            </main>
          </div>
        </div>
      </GateInert>
      <OnboardingOverlay gateVisible={gateVisible} views={views} />
      <Toaster />
      <ChannelBadge />
    </>
  );
}
