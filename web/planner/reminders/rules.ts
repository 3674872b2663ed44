// How each reminder rule rings, as the rule card explains it.
import type { CareRules } from "./types";
import { leadValue, type RuleKey } from "./viewRows";

export interface RuleNote {
  category: string;
  rows: [string, string][];
  origin?: string;
}

const BUILT_IN = "系统内置,不能删,只能关。";

export function ruleNotes(key: RuleKey, care: CareRules): RuleNote {
  switch (key) {
    case "brief":
      return {
        category: "每天定时 · 系统内置",
        rows: [
          ["时间", "每天 " + care.briefTime],
          ["内容", "今日日程 + 未完待办 + 一句天气"],
          ["方式", "Toast 摘要 + 主窗完整卡片"],
          ["过期", "当天午前仍补发,过午就跳过"],
        ],
        origin: BUILT_IN,
      };
    case "review":
      return {
        category: "每天定时 · 系统内置",
        rows: [
          ["时间", "每天 " + care.reviewTime],
          ["内容", "今天勾掉了什么 + 没完成的一键顺延"],
          ["方式", "Toast 摘要 + 主窗完整卡片"],
          ["过期", "直接跳过,不补发"],
        ],
        origin: BUILT_IN,
      };
    case "water":
      return {
        category: "生活关怀 · 系统内置",
        rows: [
          ["间隔", "每 " + care.waterEveryH + " 小时"],
          ["时段", "09:00 – 18:00"],
          ["方式", "托盘角标 + 应用内轻提示 · 不抢焦点"],
          ["过期", "直接跳过,不补发"],
        ],
        origin: BUILT_IN,
      };
    case "sit":
      return {
        category: "生活关怀 · 系统内置",
        rows: [
          ["判据", "栖禾 在前台累计满 " + care.sitEveryMin + " 分钟"],
          ["隐私", "只统计本窗口在不在前台,不装系统钩子"],
          ["方式", "托盘角标 + 应用内轻提示 · 不抢焦点"],
          ["过期", "直接跳过,不补发"],
        ],
        origin: BUILT_IN,
      };
    case "quiet":
      return {
        category: "安静 · 全局",
        rows: [
          ["时段", care.quietStart + " – " + care.quietEnd],
          ["期间", "只记不响"],
          ["出来时", "日程和待办合并成一条摘要补发"],
          ["例外", "关怀过了就不补;午后才出勿扰的话,早安简报也不再补"],
        ],
      };
    case "meeting":
      return {
        category: "安静 · 全局",
        rows: [
          ["作用于", "关怀类与待办"],
          ["不作用于", "下一个日程的提醒"],
          ["判据", "当前时刻落在某条日程的时段内"],
          ["解除", "这场开完就恢复"],
        ],
      };
    case "eventLead":
      return {
        category: "默认提前量 · 新建时生效",
        rows: [
          ["默认", care.defaultRemindMin > 0 ? leadValue(care.defaultRemindMin) : "准点响"],
          ["作用于", "之后新建的日程"],
          ["单条", "在日程详情里各改各的"],
          ["已有的", "不动"],
        ],
      };
    case "todoLead":
      return {
        category: "默认提前量 · 只管没定时刻的",
        rows: [
          ["时刻", "截止当天 " + care.todoRemindTime],
          ["作用于", "只定了日期的待办"],
          ["定了时刻的", "按它自己的时刻响"],
          ["没截止的", "不响"],
        ],
      };
  }
}

export const LEAD_CHOICES = [0, 5, 10, 15, 30, 60] as const;
export const leadChoiceText = (m: number) => (m > 0 ? "提前 " + m + " 分钟" : "准点响");
