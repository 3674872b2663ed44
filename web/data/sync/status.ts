// The sync status the rail badge, the banners and the settings read, and its display texts.
import { create } from "zustand";
import { initialSyncStatus, type SyncStatus } from "./engine";
import { KIND_LABEL, SYNC_KINDS } from "./model";

export type { SyncStatus } from "./engine";

export const SYNC_ERROR_AFTER_MS = 2 * 60_000;
export const SYNC_STALE_AFTER_MS = 3_600_000;

export interface SyncStatusState {
  status: SyncStatus;
  set(status: SyncStatus): void;
}

export const useSyncStatus = create<SyncStatusState>()((set) => ({
  status: initialSyncStatus(),
  set: (status) => set({ status }),
}));

export type SyncDisplay =
  | "noaccount"
  | "off"
  | "pending"
  | "offline"
  | "hydrating"
  | "error"
  | "busy"
  | "unsent"
  | "foreign"
  | "connected"
  | "stale"
  | "ok"
  | "notyet";

export interface SyncDisplayInput {
  authed: boolean;
  offline: boolean;
  notHydrated: boolean;
}

/** The first display state that applies, in the order of the table of states. */
export function syncDisplayOf(enabled: boolean, s: SyncStatus, now: number, f: SyncDisplayInput): SyncDisplay {
  if (!f.authed) return "noaccount";
  if (!enabled) return "off";
  if (s.phase === "needs-choice") return "pending";
  if (f.offline) return "offline";
  if (f.notHydrated) return "hydrating";
  if (s.failingSince !== null && now - s.failingSince >= SYNC_ERROR_AFTER_MS) return "error";
  if (s.phase === "syncing") return "busy";
  if (s.lastOkAt !== null && s.pushedTotal === 0 && s.cloudSeq === 0)
    return s.localItemsMine > 0 ? "unsent" : s.localItemsForeign > 0 ? "foreign" : "connected";
  if (s.lastOkAt !== null && now - s.lastOkAt >= SYNC_STALE_AFTER_MS) return "stale";
  if (s.lastOkAt !== null) return "ok";
  return "notyet";
}

export function relativeAgo(time: number, now: number): string {
  const m = Math.max(0, Math.floor((now - time) / 60000));
  if (m < 1) return "刚刚";
  if (m < 60) return m + " 分钟前";
  const h = Math.floor(m / 60);
  if (h < 24) return h + " 小时前";
  return Math.floor(h / 24) + " 天前";
}

export const SYNC_KIND_LABELS = SYNC_KINDS.map((k) => KIND_LABEL[k].label).join("、");

const DATA_FLOW =
  "会保存到我们的服务器,并在你登录的其他设备上出现;称呼与偏好、对话记录不同步，附件也不同步。使用云端助理时，相关消息和附件内容可能随对话发送。服务器上那份我们能读到 —— 传输与存储都加密,但密钥由我们保管。";

export const SYNC_TEXT = {
  off: "多设备同步:还没开。开了之后,日程、待办、记忆会在你登录的设备之间保持一致。",
  busy: "正在同步…",
  okJustNow: "已同步 · 刚刚",
  okMinutesAgo: (minutes: number) => "已同步 · " + minutes + " 分钟前",
  error: "同步没成功,稍后自动重试。你的东西在本机是完整的。",
  notYet: "多设备同步:已开,还没同步成功过。",
  noaccount: "多设备同步:登录之后才能开",
  offline: "多设备同步:等联网 —— 改动都留在本机",
  connectedBothEmpty: "已连上 · 两边都还没有内容",
  connectedNotUploaded: "⚠ 这台电脑上的内容还没有上传",
  connectedNotUploadedHow: "点这里去设置里把它们带上去。",
  foreignOnly: "这台电脑上的内容属于另一个账号,不会同步到这里。",
  pending: "多设备同步:还差你一句话 —— 去「设置 → 账号与订阅」。",
  hydrating: "正在读本机数据…",
  stale: (relative: string) => "上次同步 " + relative,
  actSyncNow: "立即同步",
  blockedBusy: "已经在同步了 —— 这一下等它跑完",
  blockedOffline: "现在同步不了:还没联网。改动都留在本机,联网后自动接着传。",
  blockedHydrating: "现在同步不了:本机数据还没读完。读完它自己会同步。",
  blockedNothing: "现在没有要传的东西 —— 两边都是空的。",
  switchTitle: "多设备同步",
  switchDesc: "开着时,日程、待办、记忆" + DATA_FLOW,
  flowSync:
    "开着时," +
    SYNC_KIND_LABELS +
    DATA_FLOW +
    "关掉同步就不再传;服务器上已有的那份,关掉之后可以在「账号与订阅」里删除云端副本。",
  flowPull:
    "开着多设备同步时,每分钟和我们的服务器对一次:拉下你别的设备上的改动,推上这台电脑的改动;你改了东西,也会随即推一次。",
  needLogin: "登录之后才能开。",
  question: (counts: string) => "这台电脑上已有 " + counts + ",要带到这个账号吗?",
  bring: "带",
  leave: "不带",
  leaveNote: "不带:这些留在本机、不进同步;之后新建的会同步。以后想带,可以在这里再带一次。",
  discard: "删除这些",
  discardNote: "删除这些:只从这台电脑上删掉;几秒内可撤销,撤销回来的会归这个账号。",
  discarded: (counts: string) => "已删除 " + counts,
  bringRest: (counts: string) => "把本机剩下的也带上:" + counts,
  bringRestDesc: "上次选了不带的那些;带上之后就和别的一样同步。",
  bringRestBtn: "带上",
  deleteCloud: "删除云端副本",
  deleteCloudDesc: "只删服务器上那份,本机不动。要先关掉同步。",
  deleteConfirm: "确认删除",
  deleted: (count: number) => (count > 0 ? "云端副本已删除(" + count + " 条)" : "云端本来就没有副本,没有可删的。"),
  deleteFailed: "没删成,稍后再试",
  lastOk: (time: string) => "上次同步 " + time,
  trouble: (time: string | null) => (time ? "上次同步 " + time + ",现在连不上" : "还没同步成功过,现在连不上"),
} as const;

export interface SyncTip {
  k: "多设备同步";
  v: string;
  d: string;
  cta?: string;
}

const SYNC_NOW_CTA = "点这枚图标立刻同步";

export function syncTip(display: SyncDisplay, s: SyncStatus, now: number): SyncTip {
  const tip = (v: string, d: string, cta?: string): SyncTip => ({ k: "多设备同步", v, d, ...(cta ? { cta } : {}) });
  switch (display) {
    case "noaccount":
      return tip("还没登录", "登录之后才能开同步。这台机器上的日程、待办、记忆一样不少。", "去登录");
    case "off":
      return tip(
        "还没开",
        "开了之后,日程、待办、记忆会在你登录的设备之间保持一致。传输与存储都加密,密钥由我们保管。",
        "去打开",
      );
    case "pending":
      return tip("还差你一句话", "这台电脑上已有的内容,要不要带到这个账号 —— 去设置里答一句。", "去回答");
    case "notyet":
      return tip("还没同步成功过", "已经开了,第一次同步还没成。", SYNC_NOW_CTA);
    case "busy":
      return tip("正在同步…", "这一下在上传本机的改动。");
    case "offline":
      return tip("等联网", "改动都留在本机,联网后自动接着传。日程和提醒不受影响。");
    case "error":
      return tip("上次没成功", "稍后会自动重试。你的东西在本机是完整的。", "点这枚图标重试");
    case "connected":
      return tip("两边都还没有内容", "已经连上了。这台电脑上还没有东西,云端也是空的 —— 新建之后会自动传上去。");
    case "unsent":
      return tip("还没上传", "这台电脑上的内容一条都没有传上去,云端是空的。去设置里把它们带上去。", "去带上去");
    case "foreign":
      return tip("这台电脑上的是别的账号的", "它们属于另一个账号,不会同步到这里。你在这个账号下新建的会正常同步。");
    case "hydrating":
      return tip(SYNC_TEXT.hydrating, "读完它自己会同步,不用等在这儿。");
    case "stale":
      return tip(SYNC_TEXT.stale(relativeAgo(s.lastOkAt ?? now, now)), "别的设备上看到的,还是那时候的。", SYNC_NOW_CTA);
    case "ok":
      return tip(
        "已同步 · " + (s.lastOkAt !== null ? relativeAgo(s.lastOkAt, now) : "刚刚"),
        "传输与存储都加密,密钥由我们保管。",
        SYNC_NOW_CTA,
      );
    default:
      throw new Error("syncTip:没接住的同步态 " + String(display));
  }
}

/** The settings line of each display state. */
export function syncStatusLine(
  s: SyncStatus,
  formatTime: (t: number) => string,
  now: number,
  f: SyncDisplayInput & { enabled: boolean },
): string {
  const display = syncDisplayOf(f.enabled, s, now, f);
  switch (display) {
    case "error":
      return SYNC_TEXT.trouble(s.lastOkAt !== null ? formatTime(s.lastOkAt) : null);
    case "busy":
      return SYNC_TEXT.busy;
    case "unsent":
      return SYNC_TEXT.connectedNotUploaded;
    case "foreign":
      return SYNC_TEXT.foreignOnly;
    case "connected":
      return SYNC_TEXT.connectedBothEmpty;
    case "ok":
      return s.lastOkAt !== null ? SYNC_TEXT.lastOk(formatTime(s.lastOkAt)) : SYNC_TEXT.okJustNow;
    case "notyet":
      return SYNC_TEXT.notYet;
    case "offline":
    case "hydrating":
    case "stale":
    case "noaccount":
    case "off":
    case "pending":
      return syncTip(display, s, now).v;
    default:
      throw new Error("syncStatusLine:没接住的同步态 " + String(display));
  }
}

export function syncShortLabel(display: SyncDisplay, lastOkAt: number | null, now: number): string {
  switch (display) {
    case "ok":
      return lastOkAt !== null ? relativeAgo(lastOkAt, now) : "";
    case "busy":
      return "同步中";
    case "error":
      return "没成功";
    case "offline":
      return "等联网";
    case "notyet":
      return "还没同步";
    case "unsent":
      return "没上传";
    case "pending":
      return "差一句";
    case "hydrating":
      return "读本机";
    case "stale":
      return "太久了";
    default:
      return "";
  }
}

/** Why a manual sync cannot help now, or null when it may run. */
export function syncNowBlocked(display: SyncDisplay): string | null {
  switch (display) {
    case "busy":
      return SYNC_TEXT.blockedBusy;
    case "offline":
      return SYNC_TEXT.blockedOffline;
    case "hydrating":
      return SYNC_TEXT.blockedHydrating;
    case "connected":
      return SYNC_TEXT.blockedNothing;
    case "foreign":
      return SYNC_TEXT.foreignOnly;
    case "noaccount":
    case "off":
    case "pending":
    case "unsent":
    case "ok":
    case "notyet":
    case "error":
    case "stale":
      return null;
    default:
      throw new Error("syncNowBlocked:没接住的同步态 " + String(display));
  }
}
