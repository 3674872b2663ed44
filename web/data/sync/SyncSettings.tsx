// The sync card of the account settings: the switch, the bring-or-leave question, the status
// line with a manual sync, bringing the rest, and deleting the cloud copy.
import { useNav } from "../../shell/navigation";
import { useEffect, useRef, useState } from "react";
import { Button, Toggle } from "../../ui";
import { useToasts } from "../../ui/toasts";
import { useAccountStore } from "../cloud/useAccount";
import { useApp } from "../prefs";
import { SettingsRow } from "../settings/rows";
import { countsText } from "./model";
import { syncDisplayOf, syncNowBlocked, syncStatusLine, SYNC_TEXT, useSyncStatus } from "./status";
import "./sync.css";

/** What the card does; the page's sync wiring in the program, others in tests. */
export interface SyncActions {
  syncNow(): boolean;
  choose(bring: boolean): unknown;
  bringRest(): unknown;
  discardUnowned(): Promise<unknown>;
  deleteCloudCopy(): Promise<number>;
  hydrationPending(): string[];
}

const hhmm = (t: number) => {
  const d = new Date(t);
  return String(d.getHours()).padStart(2, "0") + ":" + String(d.getMinutes()).padStart(2, "0");
};

export function SyncSettings({ actions, mobile = false }: { actions: SyncActions; mobile?: boolean }) {
  const store = useAccountStore();
  const authed = store((s) => s.authed);
  const openLogin = store((s) => s.openLogin);
  const { syncEnabled, privacyMode, setPrefs } = useApp();
  const { offline, settingsFocus } = useNav();
  const status = useSyncStatus((s) => s.status);
  const toast = useToasts();
  const card = useRef<HTMLDivElement>(null);
  const [outlined, setOutlined] = useState(false);
  const [confirmDelete, setConfirmDelete] = useState(false);
  const [deleting, setDeleting] = useState(false);
  const lastToast = useRef<number | null>(null);

  useEffect(() => {
    if (settingsFocus !== "sync") return;
    card.current?.scrollIntoView?.({ block: "center" });
    setOutlined(true);
    const t = setTimeout(() => setOutlined(false), 2000);
    useNav.setState({ settingsFocus: null });
    return () => clearTimeout(t);
  }, [settingsFocus]);

  const on = authed && syncEnabled;
  const asking = on && status.phase === "needs-choice" && status.choice;
  const say = (text: string, icon: "check" | "bell" = "check", ttl = 2500) => {
    if (lastToast.current !== null) toast.dismiss(lastToast.current);
    lastToast.current = toast.push({ text, icon, ttl });
  };
  const flip = () => {
    if (!syncEnabled && mobile && privacyMode) {
      toast.push({ text: "隐私模式开着,云同步保持关闭;要恢复请先关掉隐私模式", icon: "bell", ttl: 6000 });
      return;
    }
    setPrefs({ syncEnabled: !syncEnabled });
  };
  const flags = { enabled: on, authed, offline, notHydrated: actions.hydrationPending().length > 0 };
  const syncNow = () => {
    const blocked = syncNowBlocked(syncDisplayOf(on, status, Date.now(), flags));
    if (blocked) say(blocked);
    else say(actions.syncNow() ? SYNC_TEXT.busy : SYNC_TEXT.blockedBusy);
  };
  const deleteCloud = async () => {
    if (!confirmDelete) return setConfirmDelete(true);
    setDeleting(true);
    try {
      const n = await actions.deleteCloudCopy();
      toast.push({ text: SYNC_TEXT.deleted(n), icon: "check" });
    } catch {
      toast.push({ text: SYNC_TEXT.deleteFailed, icon: "bell" });
    } finally {
      setDeleting(false);
      setConfirmDelete(false);
    }
  };

  return (
    <div ref={card} className={"sync-card" + (outlined ? " outlined" : "")} data-testid="sync-settings">
      <SettingsRow title={SYNC_TEXT.switchTitle} desc={authed ? SYNC_TEXT.switchDesc : SYNC_TEXT.needLogin}>
        {authed ? <Toggle on={on} onChange={flip} /> : <Button onClick={openLogin}>去登录</Button>}
      </SettingsRow>
      {asking ? (
        <div className="srow sync-question">
          <div className="srow-label">
            <div className="srow-title">{SYNC_TEXT.question(countsText(status.choice!))}</div>
            <div className="srow-desc">{SYNC_TEXT.leaveNote}</div>
            <div className="srow-desc">{SYNC_TEXT.discardNote}</div>
          </div>
          <div className="srow-ctl">
            <Button onClick={() => void actions.choose(true)}>{SYNC_TEXT.bring}</Button>
            <Button v="o" onClick={() => void actions.choose(false)}>
              {SYNC_TEXT.leave}
            </Button>
            <Button v="d" onClick={() => void actions.discardUnowned()}>
              {SYNC_TEXT.discard}
            </Button>
          </div>
        </div>
      ) : null}
      {on && !asking ? (
        <SettingsRow title={syncStatusLine(status, hhmm, Date.now(), flags)}>
          <Button v="o" onClick={syncNow}>
            {SYNC_TEXT.actSyncNow}
          </Button>
        </SettingsRow>
      ) : null}
      {on && !asking && status.leftBehind > 0 ? (
        <SettingsRow title={SYNC_TEXT.bringRest(countsText(status.leftBehindBy))} desc={SYNC_TEXT.bringRestDesc}>
          <Button v="o" onClick={() => void actions.bringRest()}>
            {SYNC_TEXT.bringRestBtn}
          </Button>
        </SettingsRow>
      ) : null}
      {authed && !syncEnabled ? (
        <SettingsRow title={SYNC_TEXT.deleteCloud} desc={SYNC_TEXT.deleteCloudDesc}>
          <Button v={confirmDelete ? "d" : "o"} disabled={deleting} onClick={() => void deleteCloud()}>
            {confirmDelete ? SYNC_TEXT.deleteConfirm : SYNC_TEXT.deleteCloud}
          </Button>
        </SettingsRow>
      ) : null}
    </div>
  );
}
