// Targets settings and reminderRules: the general preferences and the reminder rules and pause.
import { inZone } from "../formats";
import { change, fail, type Call, type ManageAnswer, type ManageReceipt } from "./kit";

type Rule =
  | { type: "boolean" }
  | { enum: readonly (string | number)[] }
  | { type: "string"; format: string }
  | { type: "string"; maxLength: number };

interface Setting {
  key: string;
  rule: Rule;
  label: string;
  shown(v: unknown): string;
  capability?: "autostart" | "hotkey" | "mini";
}

const SHORTCUT_FORMAT = "修饰键(Ctrl/Alt/Shift/Win,至少一个)+ 一个键,例 Ctrl+Shift+K、Alt+Q";
const onOff = (v: unknown) => (v ? "开" : "关");
const asIs = (v: unknown) => String(v ?? "");
const named =
  (names: Record<string, string>) =>
  (v: unknown): string =>
    names[String(v)] ?? String(v);
const bool = (key: string, label: string, capability?: Setting["capability"]): Setting => ({
  key,
  rule: { type: "boolean" },
  label,
  shown: onOff,
  ...(capability ? { capability } : {}),
});
const oneOf = (key: string, values: readonly (string | number)[], label: string, shown: Setting["shown"]): Setting => ({
  key,
  rule: { enum: values },
  label,
  shown,
});
const clock = (key: string, label: string): Setting => ({
  key,
  rule: { type: "string", format: "HH:mm" },
  label,
  shown: asIs,
});

const SETTINGS: Setting[] = [
  { key: "nickname", rule: { type: "string", maxLength: 12 }, label: "称呼", shown: (v) => (v ? String(v) : "(空)") },
  oneOf("appearance", ["light", "dark", "system"], "主题", named({ light: "浅色", dark: "深色", system: "跟随系统" })),
  oneOf("replyLang", ["zh", "en"], "回复语言", named({ zh: "中文", en: "English" })),
  oneOf("weekStart", [0, 1], "一周从哪天开始", named({ 0: "周日", 1: "周一" })),
  oneOf("startView", ["today", "reminders"], "打开时停在", named({ today: "今天", reminders: "提醒" })),
  bool("focusOnDue", "到点提醒抢焦点"),
  bool("focusAutoNext", "休息完自动开始下一个番茄"),
  bool("miniAutoHide", "迷你条失去焦点就隐藏", "mini"),
  { ...oneOf("miniPos", ["top", "center"], "迷你条出现位置", named({ top: "顶部", center: "中间" })), capability: "mini" },
  bool("devVerbose", "显示工具调用的详情"),
  bool("thinkingEnabled", "深度思考"),
  bool("autostart", "开机时自动启动", "autostart"),
  { key: "hotkey", rule: { type: "string", format: SHORTCUT_FORMAT }, label: "唤起迷你条的快捷键", shown: asIs, capability: "hotkey" },
];

const RULES: Setting[] = [
  bool("careEnabled", "生活关怀"),
  bool("water", "喝水提醒"),
  bool("sit", "久坐提醒"),
  bool("brief", "早安简报"),
  bool("review", "晚间回顾"),
  bool("meeting", "会议中自动静默"),
  clock("briefTime", "早安简报时间"),
  clock("reviewTime", "晚间回顾时间"),
  clock("quietStart", "勿扰开始"),
  clock("quietEnd", "勿扰结束"),
  clock("todoRemindTime", "没定时刻的待办几点响"),
  { key: "city", rule: { type: "string", maxLength: 20 }, label: "天气城市", shown: asIs },
  oneOf("defaultRemindMin", [0, 5, 10, 15, 30, 60], "默认提前提醒", (v) => (v === 0 ? "准时" : "提前 " + v + " 分钟")),
  oneOf("waterEveryH", [1, 2, 3, 4], "喝水间隔", (v) => "每 " + v + " 小时"),
  oneOf("sitEveryMin", [45, 60, 90, 120], "久坐间隔", (v) => "每 " + v + " 分钟"),
];

const MODIFIERS = ["Ctrl", "Alt", "Shift", "Win"];
const NAMED_KEYS = [
  "Space", "Tab", "Enter", "Backspace", "Delete", "Insert", "Home", "End", "PageUp", "PageDown",
  "ArrowUp", "ArrowDown", "ArrowLeft", "ArrowRight",
];

/** Modifiers (at least one, none twice) joined by "+", then one key. */
export function isShortcut(text: string): boolean {
  const parts = text.split("+");
  if (parts.length < 2) return false;
  const key = parts[parts.length - 1];
  const mods = parts.slice(0, -1);
  if (!mods.every((m) => MODIFIERS.includes(m)) || new Set(mods).size !== mods.length) return false;
  if (/^[A-Z0-9]$/.test(key) || NAMED_KEYS.includes(key)) return true;
  const f = /^F([1-9]\d?)$/.exec(key);
  return !!f && Number(f[1]) <= 24;
}

const isClock = (v: string) => /^([01]\d|2[0-3]):[0-5]\d$/.test(v);

function satisfies(rule: Rule, v: unknown): boolean {
  if ("enum" in rule) return rule.enum.includes(v as string | number);
  if (rule.type === "boolean") return typeof v === "boolean";
  if (typeof v !== "string") return false;
  if ("maxLength" in rule) return [...v].length <= rule.maxLength;
  return rule.format === "HH:mm" ? isClock(v) : isShortcut(v);
}

const NOT_LOADED = "设置还没读完，请稍后再试";
const NOT_CHANGEABLE = "这项设置不能在对话中修改，请先查询可修改的设置";

export async function settingsTarget(call: Call): Promise<ManageAnswer> {
  const { p, stores } = call;
  const isRules = p.target === "reminderRules";
  const state = isRules ? stores.reminders() : stores.prefs();
  if (!(isRules ? stores.reminders().hydrated : stores.prefs().prefsHydrated)) return fail(NOT_LOADED);
  const caps = stores.capabilities();
  const table = isRules ? RULES : SETTINGS.filter((s) => !s.capability || caps[s.capability]);
  const values: Record<string, unknown> = isRules ? { ...stores.reminders().care } : (state as unknown as Record<string, unknown>);
  const kind = isRules ? "reminder" : "settings";
  const hhmm = (t: number) => inZone(t, stores.timeZone(), "manage.pause").format("HH:mm");
  const pausedUntil = () => {
    const until = stores.reminders().pausedUntil;
    return until > stores.now() ? until : 0;
  };

  if (p.action === "query") {
    const items: unknown[] = [];
    const data: Record<string, unknown> = {
      values: Object.fromEntries(table.map((s) => [s.key, values[s.key]])),
      allowed: Object.fromEntries(table.map((s) => [s.key, s.rule])),
    };
    if (isRules) {
      const until = pausedUntil();
      data.pausedUntil = until ? new Date(until).toISOString() : null;
      if (until) items.push({ id: "pausedUntil", title: "提醒暂停中," + hhmm(until) + " 恢复" });
    }
    for (const s of table) items.push({ id: s.key, title: s.label + ":" + s.shown(values[s.key]) });
    return { ok: true, kind, action: "query", title: isRules ? "提醒规则" : "通用设置", data, items };
  }

  if (isRules && (p.action === "pause" || p.action === "resume")) {
    const before = pausedUntil();
    if (p.action === "pause") {
      const minutes = p.value === undefined ? 60 : p.value;
      if (typeof minutes !== "number" || !Number.isInteger(minutes) || minutes < 1 || minutes > 1440)
        return fail("暂停时长须在 1–1440 分钟之间");
      stores.reminders().pause(minutes);
    } else {
      if (!before) return fail("提醒现在没有暂停");
      stores.reminders().resume();
    }
    const until = pausedUntil();
    const receipt: ManageReceipt = {
      ok: true,
      kind: "reminder",
      action: "update",
      title: until ? "提醒暂停到 " + hhmm(until) : "提醒恢复了",
      data: { pausedUntil: until ? new Date(until).toISOString() : null },
      changes: [change("提醒", before ? "暂停到 " + hhmm(before) : "照常", until ? "暂停到 " + hhmm(until) : "照常")],
      undo: { kind: "care", id: "pause", op: "patch", patch: { pausedUntil: before || 0 } },
    };
    return call.saved(receipt, "reminderPause");
  }

  if (p.action !== "update") return fail(NOT_CHANGEABLE);
  const key = typeof p.key === "string" ? p.key : "";
  const all = isRules ? RULES : SETTINGS;
  const setting = all.find((s) => s.key === key);
  if (!setting) return fail(NOT_CHANGEABLE);
  if (!table.includes(setting)) return fail("这台设备上没有这一项设置");
  if (!satisfies(setting.rule, p.value)) return fail("设置值不在允许范围内，这次没有修改");
  const old = values[key];
  if (isRules) stores.reminders().setCare({ [key]: p.value });
  else stores.prefs().setPrefs({ [key]: p.value });
  const receipt: ManageReceipt = {
    ok: true,
    kind,
    action: "update",
    title: setting.label,
    data: { [key]: p.value },
    changes: [change(setting.label, setting.shown(old), setting.shown(p.value))],
    undo: { kind: isRules ? "care" : "settings", id: key, op: "patch", patch: { [key]: old } },
  };
  return call.saved(receipt, isRules ? "reminderRules" : "prefs");
}
