// What a turn ends with: stop notes, fallback lines, error notices and whether a retry may help.

export const stopNote = (n: number, m: number): string => {
  if (n > 0)
    return "停下了 —— 上面这 " + n + " 条已经做好了," + (m > 0 ? "另 " + m + " 条没做成,原因写在卡上" : "剩下的没有动");
  if (m > 0) return "停下了 —— 上面这 " + m + " 条没做成,原因写在卡上";
  return "停下了 —— 这一轮什么都没有改动。";
};

export const FALLBACK_PROTOCOL = "没弄明白你要的是什么 —— 换个说法再说一次?";
export const FALLBACK_QUERIED = "查了一下,这一轮没有需要改的。";
export const FALLBACK_SILENT = "这一轮我没能给出回应 —— 再说一次试试。";
export const REFRESHED_NOTICE = "登录刚续上了,再发一次就好";
export const NOTHING_CHANGED_NOTICE = "没答完 —— 那边出了点错,这一轮什么都没有改动。";
export const SOMETHING_WRONG_NOTICE = "没答完 —— 那边出了点错。";
export const NOT_LOADED_TOAST = "对话记录还没加载好,这一轮不会保存;刷新一下再聊更稳";
export const WITHHELD_THINKING_CAP = "\n…（思考内容过长，后续未显示）";
export const THINKING_MAX = 64_000;
export const GENERIC_CARD_TITLE = "助手刚做的那件事";

const isGatewayConfig = (code: string) => code.split(":")[0] === "GATEWAY_UNAVAILABLE/gateway_config";

const NOTICES: [(code: string) => boolean, string][] = [
  [isGatewayConfig, "云端对话出了故障,修好之前重发也是同样的结果" + "。"],
  [
    (c) => c.includes("UNAUTHENTICATED"),
    "你还没登录,我连不上云端的模型。点左下角头像、或到「设置 → 账号」去登录就行——日程、待办、提醒都不受影响,那些一直在本地。",
  ],
  [(c) => c.includes("AUTH_EXPIRED"), "登录过期了 —— 点左下角头像重新登录一下就行;日程、待办、提醒都在本地,不受影响。"],
  [(c) => c.includes("NETWORK_OFFLINE"), "现在连不上网,离线模式还没准备好。日程和提醒不受影响,你先记着,联网我再回。"],
  [(c) => c.includes("AGENT_STEP_LIMIT"), "这轮步骤较多，已停止继续调用。已经完成的修改保留，可以接着处理剩余部分。"],
  [
    (c) => c.includes("RATE_LIMITED") && c.includes("turn_calls"),
    "这一轮里工具被调了太多次(我们自己的上限,不是网络问题),已经停下 —— 再说一遍也是同样的结果。把这件事拆成两句分开说试试。",
  ],
  [
    (c) => c.includes("RATE_LIMITED") && c.includes("turn_tokens"),
    "这一轮累计用量超过上限(我们自己的上限),已经停下 —— 这段对话太长了,点对话栏右上角的 + 开一个新对话接着说。",
  ],
  [(c) => c.includes("RATE_LIMITED"), "这条先到这儿,稍后再聊。"],
  [(c) => c.includes("GATEWAY_TIMEOUT"), "等了一分钟,那边一直没开口。这一轮什么都没有改动 —— 再说一次试试。"],
  [
    (c) => c.includes("BAD_REQUEST"),
    "这段对话里有东西云端收不下 —— 重说一遍也是同样的结果。想现在接着说,点对话栏右上角的 + 开一个新对话;日程、待办、记忆都在本地,不受影响。",
  ],
];

export function errorNotice(code: string): string | null {
  return NOTICES.find(([test]) => test(code))?.[1] ?? null;
}

export function retryAllowed(code: string): boolean {
  if (isGatewayConfig(code)) return false;
  if (["UNAUTHENTICATED", "AUTH_EXPIRED", "BAD_REQUEST", "AGENT_STEP_LIMIT"].some((c) => code.includes(c)))
    return false;
  if (code.includes("RATE_LIMITED") && (code.includes("turn_calls") || code.includes("turn_tokens"))) return false;
  return true;
}

export interface FailureText {
  n: number;
  m: number;
  stopped: boolean;
  refreshed: boolean;
  code: string;
  /** No writing tool ended without a card, and every card is a protocol error or changed nothing. */
  nothingChanged: boolean;
}

export function failureText(f: FailureText): string {
  if (f.n > 0 && f.stopped)
    return f.m > 0
      ? "上面这 " + f.n + " 条已经做好了,另 " + f.m + " 条没做成 —— 原因写在卡上"
      : "上面这 " + f.n + " 条已经做好了,剩下的没有动";
  if (f.n > 0)
    return f.m > 0
      ? "已完成 " + f.n + " 次操作，另有 " + f.m + " 次操作未完成。详情见回执。"
      : "已保存 " + f.n + " 条更改。回复中断，已经保存的内容不用再说一遍。";
  if (f.stopped) return stopNote(0, f.m);
  if (f.refreshed) return REFRESHED_NOTICE;
  return errorNotice(f.code) ?? (f.nothingChanged ? NOTHING_CHANGED_NOTICE : SOMETHING_WRONG_NOTICE);
}
