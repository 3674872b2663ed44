// Word tables and numbers of the quick-add parser.

export const REMIND_PREFIX_RE =
  /^(?:(?:帮我)?(?:记一下|记一个|记个|提醒我(?:一?下)?|别忘了?|记得)\s*|(?:please\s+)?(?:remind me to|remember to|don't forget to|dont forget to)\s+)/i;

export const REPEAT_WORDS_RE =
  /每天|每日|(?:每个)?工作日|每周|每星期|每礼拜|每月|每个月|\bevery\s+(?:day|weekday|week|month|monday|tuesday|wednesday|thursday|friday|saturday|sunday|mon|tue|tues|wed|thu|thur|thurs|fri|sat|sun)\b/gi;

export const PERIOD_HOURS: Record<string, number> = {
  凌晨: 5,
  早上: 8,
  上午: 10,
  中午: 12,
  下午: 15,
  傍晚: 18,
  晚上: 21,
  夜里: 21,
};

/** English period words and the Chinese period each stands for. */
export const ENGLISH_PERIODS: Record<string, string> = {
  morning: "上午",
  afternoon: "下午",
  evening: "晚上",
  tonight: "晚上",
};

export const PERIOD_RE = /凌晨|早上|上午|中午|下午|傍晚|晚上|夜里|\b(?:morning|afternoon|evening|tonight)\b/i;

export const EVENING_RE = /今晚|明晚|晚上|睡前/;

export const TODO_WORDS_RE =
  /记得|别忘|待办|要做|回复|买|交|提交|报销|(?<![A-Za-z-])(?:remember|forget|todo|to-do|submit|send|buy|pay|finish|reply|return)(?![A-Za-z-])/i;

export const UNIT_WORDS = [
  "千克", "公斤", "厘米", "毫米", "公里", "小时",
  "元", "块", "角", "毛", "钱", "斤", "两", "克", "吨", "米", "里", "寸", "尺", "度", "倍", "个", "次", "件", "本",
  "页", "章", "节", "集", "万", "亿", "岁", "号", "楼", "层", "%", "％", "kg", "km", "cm", "mm", "ml", "mL", "折", "分",
].sort((a, b) => b.length - a.length);

export const HAO_WORDS = [
  "单元", "地块", "选手", "种子",
  "线", "楼", "门", "口", "房", "床", "位", "桌", "车", "柜", "窗", "厅", "馆", "仓", "库", "机", "道", "路", "街", "巷",
  "院", "栋", "层", "室", "座", "区", "场", "池", "箱", "码", "件", "题", "球", "站", "厂", "台", "屏", "键", "厢", "艇",
  "炉", "坑", "摊", "铺",
];

/** A deadline suffix right after a recognised day or time. */
export const DEADLINE_AFTER_RE = /^\s*(?:之前|以前|前)(?![台端往面门进排厅夕辈任妻夫方线哨列提景期后者天年日一两几三])/;
/** An English deadline word right before a recognised day or time. */
export const DEADLINE_BEFORE_RE = /(?:^|[^A-Za-z])(by|before)\s+$/i;

export const RANGE_WORD = "(?:到|至|~|～|-|–|—)";

/** Chinese or digit number text, as the patterns capture it. */
export const NUM = "(?:\\d+|[一二两三四五六七八九十]{1,3})";

const DIGIT: Record<string, number> = { 一: 1, 二: 2, 两: 2, 三: 3, 四: 4, 五: 5, 六: 6, 七: 7, 八: 8, 九: 9 };

/** Digits, a single numeral, or X十, 十Y, X十Y; NaN for anything else. */
export function parseNum(text: string): number {
  if (/^\d+$/.test(text)) return Number(text);
  if (text.length === 1) return text === "十" ? 10 : (DIGIT[text] ?? NaN);
  const m = /^([一二三四五六七八九])?十([一二三四五六七八九])?$/.exec(text);
  if (!m || text === "十") return NaN;
  return (m[1] ? DIGIT[m[1]] : 1) * 10 + (m[2] ? DIGIT[m[2]] : 0);
}

export function startsWithUnit(text: string): boolean {
  const t = text.replace(/^\s+/, "");
  return UNIT_WORDS.some((u) => t.startsWith(u));
}
