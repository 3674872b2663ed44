// The account banners above the views (at most one, only with the cloud service configured) and
// the build-channel badge.
import { useShallow } from "zustand/react/shallow";
import { useAccount } from "../../data/cloud/useAccount";
import { useApp } from "../../data/prefs";
import { Button } from "../../ui/controls";
import { useGateInput } from "../entryGate";
import { accountBanner, channelBadgeText } from "../layout";

function Banner({
  kind,
  text,
  sub,
  children,
}: {
  kind: string;
  text: string;
  sub?: string;
  children: React.ReactNode;
}) {
  return (
    <div className="acct-banner" role="status" data-banner={kind}>
      <span className="acct-banner-text">
        {text}
        {sub && <span className="acct-banner-sub"> · {sub}</span>}
      </span>
      <span className="acct-banner-acts">{children}</span>
    </div>
  );
}

export function AccountBanners() {
  const gate = useGateInput();
  const me = useAccount(useShallow((s) => ({ state: s.meState, dismissed: s.meBannerDismissed })));
  const kind = accountBanner(gate, me);
  if (kind === "me-failed") {
    const a = useAccount.getState();
    return (
      <Banner kind={kind} text="账号信息没取到">
        <Button v="o" disabled={me.state !== "failed"} onClick={() => void a.syncMe()}>
          重试
        </Button>
        <Button v="g" onClick={() => a.dismissMeBanner()}>
          知道了
        </Button>
      </Banner>
    );
  }
  if (kind === "zero") {
    return (
      <Banner kind={kind} text="现在还没有可用的登录方式" sub="先用着">
        <Button v="g" onClick={() => useApp.getState().setPrefs({ zeroBannerClosed: true })}>
          知道了
        </Button>
      </Banner>
    );
  }
  if (kind === "invite") {
    return (
      <Banner kind={kind} text="现在可以登录了" sub="登录后可用云端对话">
        <Button v="p" onClick={() => useAccount.getState().openLogin()}>
          去登录
        </Button>
        <Button v="g" onClick={() => useApp.getState().setPrefs({ inviteClosed: true })}>
          以后再说
        </Button>
      </Banner>
    );
  }
  return null;
}

export function ChannelBadge({ channel = __NYSK_SETTINGS__.channel }: { channel?: string }) {
  const text = channelBadgeText(channel);
  if (!text) return null;
  return (
    <div className="channel-badge" aria-hidden="true" data-testid="channel-badge">
      {text}
    </div>
  );
}
