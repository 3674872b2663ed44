// The parameter schemas of the assistant's eight tools. Names, types, bounds and defaults are
// fixed; the descriptions teach the model each parameter's rule.
import { Type, type TSchema } from "@sinclair/typebox";
import { DAY_PATTERN, INSTANT_PATTERN } from "./timeChecks";

export const INSTANT_NOTE =
  "必须带时区偏移(如 2026-09-05T15:00:00+08:00,或以 Z 结尾);缺偏移整条调用作废,什么都不会补;偏移照系统提示「当前时刻」那一行写,不要猜;同一次调用里的时间偏移必须一致;日期和时间必须真实存在(2026-90-14 形状对也会被拒)。";
export const DAY_NOTE =
  "只写日期 YYYY-MM-DD,不带时刻和偏移(这里问的是哪一天,不是哪一刻);日期必须真实存在(2026-90-14、2026-09-32 会被拒)。";

const lit = <T extends string>(values: readonly T[], description?: string) =>
  Type.Union(
    values.map((v) => Type.Literal(v)),
    description ? { description } : {},
  );
const instant = (description: string) =>
  Type.String({ pattern: INSTANT_PATTERN, description: description + " " + INSTANT_NOTE });
const day = (description: string) => Type.String({ pattern: DAY_PATTERN, description: description + " " + DAY_NOTE });
const asked = () =>
  Type.Boolean({
    description:
      "用户明确想看这份清单时传 true(界面会把它显示成卡片);只是为了办事而查询时省略(默认 false,只出现在工具记录里)",
  });
const str = (description: string, extra: Record<string, unknown> = {}) => Type.String({ description, ...extra });
const int = (minimum: number, maximum: number, description: string) => Type.Integer({ minimum, maximum, description });

export const itemParameters = Type.Object({
  action: lit(["query", "create", "update", "complete", "delete"] as const, "complete 只用于待办"),
  kind: Type.Optional(
    lit(
      ["event", "todo", "both"] as const,
      "event:要按时去做的事;todo:要完成的事;both 只用于 query;create 必填;带 id 的 update/delete/complete 可省略",
    ),
  ),
  range: Type.Optional(
    lit(["today", "week", "all", "day"] as const, "查询范围,默认 today;day 配合 day 参数;跨几天的用 week 或每天查一次"),
  ),
  day: Type.Optional(day("range=day 时查哪一天(单独给 day 也查那一天);过去的日子、重复和跨天的条目都可以")),
  calledAs: Type.Optional(
    lit(["reminder", "event", "todo"] as const, "用户刚才怎么称呼这条;reminder 会让卡片写「提醒」"),
  ),
  asked: Type.Optional(asked()),
  id: Type.Optional(str("update/complete/delete 必填;query 时也可读单条")),
  title: Type.Optional(str("create 必填(空字符串算没给)")),
  altStartAt: Type.Optional(instant("拿不准时给出的另一个同样合理的开始时间(条目按 startAt 建,卡片提供切换)")),
  ambiguousNote: Type.Optional(str("一句话说明为什么拿不准;只和 altStartAt 一起给")),
  startAt: Type.Optional(instant("日程开始;update 时只给 startAt 表示整体挪动(结束跟着走,时长不变)")),
  endAt: Type.Optional(
    instant(
      "日程结束(配 startAt)或待办区间结束(配 dueAt);update 只在时长变化时给;不要默认成开始加一小时;必须晚于开始;全天区间结束在最后一天之后的零点(9月28-30日:开始28日00:00,结束10月1日00:00),单日可省略",
    ),
  ),
  dueAt: Type.Optional(
    instant(
      "待办截止;用户这一轮的话里没有时间词就不采用(待办照建,回执会说明;不要沿用之前轮次的日期);推到明天用 manage postpone,晚点再提醒用 reminder snooze",
    ),
  ),
  location: Type.Optional(str("只用于日程")),
  url: Type.Optional(
    str("在线链接,只用于日程;粘贴文字里的会议链接放这里,不放备注;其他协议会被拒;用户没给就不要给", {
      maxLength: 500,
      pattern: "^https?://",
    }),
  ),
  note: Type.Optional(Type.String()),
  priority: Type.Optional(lit(["high", "mid", "low"] as const, "只用于待办")),
  goalId: Type.Optional(str("只用于待办:挂到哪个目标;不存在的目标会被拒", { maxLength: 64 })),
  pomoEstimate: Type.Optional(int(0, 8, "只用于待办 update:预计番茄数(1-8),0 清除;不是时长,也不要从计划时间推算")),
  remindBeforeMin: Type.Optional(
    int(0, 1440, "只用于日程:提前几分钟提醒;给了就建好提醒(不用另调提醒工具);超出范围会被拒"),
  ),
  repeat: Type.Optional(
    lit(
      ["none", "daily", "weekdays", "weekly", "monthly", "custom"] as const,
      "只用于日程;custom(每 N 周或每 N 个月)需要 repeatEvery;一条带规则的日程,不要拆成几条单次日程",
    ),
  ),
  repeatEvery: Type.Optional(int(1, 52, "每 N 周或每 N 个月")),
  repeatUnit: Type.Optional(lit(["week", "month"] as const, "custom 的单位,默认 week")),
  repeatWeekdays: Type.Optional(
    Type.Array(Type.Integer({ minimum: 0, maximum: 6 }), {
      description: "custom 按周时的星期(0 = 周日);默认开始那天的星期",
    }),
  ),
  repeatUntil: Type.Optional(
    Type.String({ pattern: DAY_PATTERN, description: "系列的最后一天(含);和 repeatCount 二选一" }),
  ),
  repeatCount: Type.Optional(int(1, 999, "一共几次(含第一次)")),
  repeatMonthDay: Type.Optional(
    Type.Union([Type.Literal(-1), Type.Integer({ minimum: 1, maximum: 31 })], {
      description: "按月规则的几号(monthly 或 custom 按月);-1 = 最后一天;31 号会跳过短月;0 会被拒",
    }),
  ),
  allDay: Type.Optional(Type.Boolean({ description: "日程:整天(从零点开始);待办:那一天,不定时刻" })),
  occurrenceDay: Type.Optional(day("只用于重复日程的某一次:delete 跳过那一天,update 把那一次单独拆出来")),
});

export const slotParameters = Type.Object(
  {
    action: lit(["query", "create", "update", "delete", "clearDay"] as const),
    todoId: Type.Optional(str("create 必填;query 时查这条待办跨天的所有时间段")),
    id: Type.Optional(str("时间段自己的 id,用于 update/delete")),
    startAt: Type.Optional(instant("create 必填,update 可选;结束必须晚于开始")),
    endAt: Type.Optional(instant("create 必填,update 可选;结束必须晚于开始")),
    day: Type.Optional(day("query/clearDay 的那一天,默认今天")),
    days: Type.Optional(int(1, 31, "query:从 day 起连续几天")),
    asked: Type.Optional(asked()),
    done: Type.Optional(Type.Boolean({ description: "update:这段时间做完了" })),
  },
  { additionalProperties: false },
);

export const reminderParameters = Type.Object({
  action: lit(
    ["set", "snooze", "cancel", "query", "done", "restore"] as const,
    "set 建一条独立提醒;snooze 稍后再提醒;cancel 只取消这一次(规则不动);query 查今天的提醒;done 连条目一起完成;restore 恢复稍后或取消的提醒",
  ),
  id: Type.Optional(str("snooze、cancel、done、restore 必填")),
  asked: Type.Optional(asked()),
  title: Type.Optional(str("set 必填")),
  time: Type.Optional(instant("set 必填;用户没给时间就先问,不要替他选")),
  untilMin: Type.Optional(
    Type.Integer({
      minimum: 1,
      maximum: 1440,
      default: 10,
      description: "稍后几分钟,默认 10;超出范围会被拒而不是截断;超过一天就该改条目本身",
    }),
  ),
});

export const memoryParameters = Type.Object({
  action: lit(["add", "update", "delete", "search"] as const, "search 只读,不需要确认"),
  id: Type.Optional(str("update/delete 必填")),
  content: Type.Optional(str("add/update 必填")),
  query: Type.Optional(str("搜索词;空 = 最新的")),
  topK: Type.Optional(Type.Number({ default: 5, description: "返回几条,默认 5" })),
  asked: Type.Optional(asked()),
});

export const askParameters = Type.Object({
  question: str("一句直接的问题"),
  options: Type.Array(
    Type.Object({
      label: str("简短,最多 12 个字"),
      description: Type.Optional(Type.String()),
    }),
    { minItems: 2, maxItems: 4, description: "2 到 4 个选项;少于 2 个或多于 4 个整条调用作废" },
  ),
  multi: Type.Optional(Type.Boolean({ description: "可以多选;默认单选" })),
});

export const goalParameters = Type.Object(
  {
    action: lit(
      ["query", "create", "update", "checkIn", "undoCheckIn", "remove", "restore"] as const,
      "update 只用于目标;checkIn/undoCheckIn 只用于习惯;remove 是软删除",
    ),
    kind: Type.Optional(lit(["goal", "habit"] as const, "query(否则两种都查)、create、restore 需要")),
    id: Type.Optional(Type.String()),
    title: Type.Optional(Type.String()),
    note: Type.Optional(Type.String()),
    targetAt: Type.Optional(str("截止时间(ISO);目标需要 targetAt 或 targetNote")),
    targetNote: Type.Optional(str("怎样算完成")),
    done: Type.Optional(Type.Boolean({ description: "目标达成与否" })),
    emoji: Type.Optional(
      str("只在 create 且用户点名时给(卡片有默认表情);只保留第一个字形;update 时会被拒(用 manage 改)", {
        maxLength: 32,
      }),
    ),
    progress: Type.Optional(
      int(0, 100, "用户说出的百分比(先查,再按他说的加减;不要从关联待办推算);100 = 达成,调低会重新打开"),
    ),
    cadencePer: Type.Optional(lit(["day", "week"] as const, "习惯的频率单位")),
    cadenceTimes: Type.Optional(int(1, 20, "每天 1-20 次,每周 1-6 次")),
    day: Type.Optional(Type.String({ pattern: DAY_PATTERN, description: "打卡日,默认今天;不能是未来;最多往回 56 天" })),
  },
  { additionalProperties: false },
);

export const focusParameters = Type.Object(
  {
    action: lit(["query"] as const),
    range: lit(["today", "range"] as const),
    from: Type.Optional(Type.String({ pattern: DAY_PATTERN, description: "range 时必填;含当天" })),
    to: Type.Optional(Type.String({ pattern: DAY_PATTERN, description: "range 时必填;含当天" })),
    asked: Type.Optional(asked()),
  },
  { additionalProperties: false },
);

export const MANAGE_TARGETS = [
  "item",
  "subtask",
  "tag",
  "goal",
  "habit",
  "settings",
  "reminderRules",
  "focus",
  "conversation",
  "attachment",
] as const;
export const MANAGE_ACTIONS = [
  "query",
  "create",
  "update",
  "delete",
  "restore",
  "start",
  "pause",
  "resume",
  "stop",
  "abandon",
  "skipBreak",
  "postpone",
  "move",
] as const;

export const manageParameters = Type.Object(
  {
    target: lit(MANAGE_TARGETS),
    action: lit(MANAGE_ACTIONS),
    asked: Type.Optional(asked()),
    offset: Type.Optional(Type.Integer({ minimum: 0, default: 0, description: "分页偏移,默认 0" })),
    limit: Type.Optional(Type.Integer({ minimum: 1, maximum: 100, default: 50, description: "每页条数,默认 50" })),
    includeTrash: Type.Optional(Type.Boolean({ description: "只在用户要找或恢复删掉的东西时给" })),
    day: Type.Optional(
      Type.String({
        pattern: DAY_PATTERN,
        description: "把重复日程的某一次标成完成或未完成时是那一次;focus query 时列出哪天的记录,默认今天",
      }),
    ),
    kind: Type.Optional(lit(["event", "todo"] as const)),
    id: Type.Optional(str("真实的记录 id;子任务和附件用所属条目的 id;删专注记录用 focus query 列出的 id;先查,不要猜")),
    childId: Type.Optional(str("子任务、附件或消息的 id")),
    contentOffset: Type.Optional(Type.Integer({ minimum: 0 })),
    content: Type.Optional(str("整个文件内容,可以为空")),
    encoding: Type.Optional(lit(["utf8", "base64"] as const)),
    mime: Type.Optional(Type.String({ minLength: 1, maxLength: 150 })),
    parentId: Type.Optional(str("空 = 回到顶层")),
    frequency: Type.Optional(
      Type.Union(
        [
          Type.Null(),
          Type.Object(
            {
              every: Type.Integer({ minimum: 1 }),
              unit: lit(["day", "week", "month"] as const),
              times: Type.Integer({ minimum: 1 }),
            },
            { additionalProperties: false },
          ),
        ],
        { description: "待办每 every 天/周/月重复 times 次,下一条按截止日生成;null 结束重复" },
      ),
    ),
    bucket: Type.Optional(lit(["open", "waiting", "doing", "done", "abandoned"] as const)),
    title: Type.Optional(Type.String({ minLength: 1, maxLength: 500 })),
    note: Type.Optional(Type.String()),
    done: Type.Optional(Type.Boolean()),
    tags: Type.Optional(
      Type.Array(Type.String({ minLength: 1, maxLength: 80 }), {
        maxItems: 50,
        description: "完整的标签列表:先查现有标签,保留用户没让删的",
      }),
    ),
    stage: Type.Optional(lit(["open", "waiting", "doing"] as const)),
    goalId: Type.Optional(Type.String()),
    clear: Type.Optional(
      Type.Array(lit(["dueAt", "endAt", "goalId", "note", "tags", "location", "url"] as const), {
        description: "要清空的字段,其余保留;location 和 url 只用于日程",
      }),
    ),
    emoji: Type.Optional(Type.String({ maxLength: 32 })),
    archived: Type.Optional(Type.Boolean()),
    cadencePer: Type.Optional(lit(["day", "week"] as const)),
    cadenceTimes: Type.Optional(Type.Integer({ minimum: 1, maximum: 20 })),
    name: Type.Optional(Type.String({ minLength: 1, maxLength: 255, description: "标签名或附件文件名" })),
    newName: Type.Optional(Type.String({ minLength: 1, maxLength: 80 })),
    key: Type.Optional(str("设置项或提醒规则的键")),
    value: Type.Optional(Type.Union([Type.String(), Type.Boolean(), Type.Number()])),
    mode: Type.Optional(lit(["pomodoro", "stopwatch"] as const)),
    plannedMin: Type.Optional(Type.Integer({ minimum: 5, maximum: 180, default: 25 })),
    todoId: Type.Optional(str("空 = 取消关联")),
    view: Type.Optional(
      lit(
        ["mini"] as const,
        "打开专注小窗,或把进行中的专注缩进小窗;只在桌面端;只改显示位置,不开始也不停止计时;不和 todoId 一起给",
      ),
    ),
    all: Type.Optional(Type.Boolean({ description: "把所有到期和逾期的未完成待办推到明天" })),
    beforeId: Type.Optional(str("把条目挪到这条前面;待办只能在自己的桶里,目标只能在进行中的目标之间;跨组会被拒")),
    position: Type.Optional(lit(["top", "bottom"] as const)),
  },
  { additionalProperties: false },
);

export type ToolName = "item" | "slot" | "reminder" | "memory" | "goal" | "ask" | "focus" | "manage";

export const TOOL_LABELS: Record<ToolName, string> = {
  item: "日程与待办",
  slot: "时间槽",
  reminder: "提醒",
  memory: "长期记忆",
  goal: "目标与习惯",
  ask: "请用户选择",
  focus: "专注账",
  manage: "管理应用",
};

export const TOOL_PARAMETERS: Record<ToolName, TSchema> = {
  item: itemParameters,
  slot: slotParameters,
  reminder: reminderParameters,
  memory: memoryParameters,
  goal: goalParameters,
  ask: askParameters,
  focus: focusParameters,
  manage: manageParameters,
};

/** Tools whose calls the agent runs one after another. */
export const SEQUENTIAL_TOOLS: readonly ToolName[] = ["item", "slot", "reminder", "memory", "ask"];
