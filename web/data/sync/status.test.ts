import { describe, expect, it } from "vitest";
import { initialSyncStatus, type SyncStatus } from "./engine";
import {
  relativeAgo,
  syncDisplayOf,
  syncNowBlocked,
  syncShortLabel,
  syncStatusLine,
  syncTip,
  SYNC_TEXT,
} from "./status";

const NOW = 1_800_000_000_000;
const st = (over: Partial<SyncStatus> = {}): SyncStatus => ({ ...initialSyncStatus(), phase: "idle", ...over });
const on = { authed: true, offline: false, notHydrated: false };
const hhmm = (t: number) => "T" + (NOW - t) / 60000;

describe("syncDisplayOf", () => {
  it.each<[string, boolean, Partial<SyncStatus>, Partial<typeof on>, string]>([
    ["signed out beats everything", true, { phase: "needs-choice" }, { authed: false, offline: true }, "noaccount"],
    ["switched off", false, {}, {}, "off"],
    ["a question open", true, { phase: "needs-choice" }, { offline: true }, "pending"],
    ["offline", true, { phase: "syncing" }, { offline: true, notHydrated: true }, "offline"],
    ["stores loading", true, { phase: "syncing" }, { notHydrated: true }, "hydrating"],
    [
      "failing for 90 s keeps the state from before",
      true,
      { failingSince: NOW - 90_000, lastOkAt: NOW - 300_000, pushedTotal: 3 },
      {},
      "ok",
    ],
    ["failing for 90 s, never synced", true, { failingSince: NOW - 90_000 }, {}, "notyet"],
    ["failing for 120 s", true, { failingSince: NOW - 120_000, lastOkAt: NOW - 300_000, pushedTotal: 3 }, {}, "error"],
    ["a pass running", true, { phase: "syncing", lastOkAt: NOW }, {}, "busy"],
    ["first good pass, nothing anywhere", true, { lastOkAt: NOW }, {}, "connected"],
    ["first good pass, own records not sent", true, { lastOkAt: NOW, localItemsMine: 2 }, {}, "unsent"],
    ["first good pass, only another account's", true, { lastOkAt: NOW, localItemsForeign: 2 }, {}, "foreign"],
    ["an hour since the last pass", true, { lastOkAt: NOW - 3_600_000, cloudSeq: 5 }, {}, "stale"],
    ["a recent pass", true, { lastOkAt: NOW - 59_000, cloudSeq: 5 }, {}, "ok"],
    ["never", true, {}, {}, "notyet"],
  ])("%s → %s", (_, enabled, status, flags, want) => {
    expect(syncDisplayOf(enabled, st(status), NOW, { ...on, ...flags })).toBe(want);
  });
});

describe("texts", () => {
  it.each([
    [0, "刚刚"],
    [59_999, "刚刚"],
    [60_000, "1 分钟前"],
    [3_599_999, "59 分钟前"],
    [3_600_000, "1 小时前"],
    [86_400_000 * 3, "3 天前"],
    [-5000, "刚刚"],
  ])("relativeAgo %d ms → %s", (ago, want) => expect(relativeAgo(NOW - ago, NOW)).toBe(want));

  it.each<[Partial<SyncStatus>, Partial<typeof on> & { enabled?: boolean }, string]>([
    [{ failingSince: NOW - 200_000, lastOkAt: NOW - 600_000, cloudSeq: 1 }, {}, "上次同步 T10,现在连不上"],
    [{ failingSince: NOW - 200_000 }, {}, "还没同步成功过,现在连不上"],
    [{ lastOkAt: NOW - 120_000, cloudSeq: 1 }, {}, "上次同步 T2"],
    [{ lastOkAt: NOW }, {}, "已连上 · 两边都还没有内容"],
    [{ lastOkAt: NOW, localItemsMine: 1 }, {}, "⚠ 这台电脑上的内容还没有上传"],
    [{}, { offline: true }, "等联网"],
    [{}, { notHydrated: true }, "正在读本机数据…"],
    [{ lastOkAt: NOW - 7_200_000, cloudSeq: 1 }, {}, "上次同步 2 小时前"],
    [{}, { authed: false }, "还没登录"],
    [{}, { enabled: false }, "还没开"],
    [{ phase: "needs-choice" }, {}, "还差你一句话"],
    [{}, {}, "多设备同步:已开,还没同步成功过。"],
  ])("the settings line of %j %j", (status, flags, want) => {
    expect(syncStatusLine(st(status), hhmm, NOW, { enabled: true, ...on, ...flags })).toBe(want);
  });

  it("tips, short labels and blocked reasons cover every state, and unknown states throw", () => {
    expect(syncTip("ok", st({ lastOkAt: NOW - 180_000 }), NOW)).toEqual({
      k: "多设备同步",
      v: "已同步 · 3 分钟前",
      d: "传输与存储都加密,密钥由我们保管。",
      cta: "点这枚图标立刻同步",
    });
    expect(syncTip("busy", st(), NOW)).toEqual({ k: "多设备同步", v: "正在同步…", d: "这一下在上传本机的改动。" });
    expect(syncShortLabel("ok", null, NOW)).toBe("");
    expect(syncShortLabel("stale", NOW, NOW)).toBe("太久了");
    expect(syncNowBlocked("connected")).toBe(SYNC_TEXT.blockedNothing);
    expect(syncNowBlocked("hydrating")).toBe(SYNC_TEXT.blockedHydrating);
    expect(syncNowBlocked("error")).toBeNull();
    expect(() => syncTip("nope" as "ok", st(), NOW)).toThrow("syncTip:没接住的同步态 nope");
    expect(() => syncNowBlocked("nope" as "ok")).toThrow("syncNowBlocked:没接住的同步态 nope");
  });

  it("the switch description and the data-flow text name the kinds", () => {
    expect(
      SYNC_TEXT.flowSync.startsWith("开着时,日程、待办、时间槽、记忆、提醒、目标、习惯、专注记录会保存到我们的服务器"),
    ).toBe(true);
    expect(SYNC_TEXT.deleted(0)).toBe("云端本来就没有副本,没有可删的。");
    expect(SYNC_TEXT.deleted(7)).toBe("云端副本已删除(7 条)");
  });
});
