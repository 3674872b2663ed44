// The focus tool: a read-only account of focus time for today or a span of days.
import type { AgentTool } from "../agent";
import type { FocusStats } from "../repo/goalsFocus";
import { toolError, toolOk, type CardChip, type ToolResult } from "./results";
import { focusParameters, TOOL_LABELS } from "./schemas";
import type { ToolPorts } from "./toolPorts";

const md = (day: string) => Number(day.slice(5, 7)) + "月" + Number(day.slice(8, 10)) + "日";

export function focusTool(ports: ToolPorts): AgentTool {
  const repo = ports.repo as unknown as { focusStats(spec: { from?: string; to?: string }): Promise<FocusStats> };
  async function run(p: Record<string, unknown>): Promise<ToolResult> {
    let spec: { from?: string; to?: string } = {};
    let headline: string;
    if (p.range === "range") {
      const from = typeof p.from === "string" ? p.from : "";
      const to = typeof p.to === "string" ? p.to : "";
      if (!from || !to)
        return toolError(
          "range=range 必须给 from 和 to(YYYY-MM-DD,含头含尾)。用户没说清就先问他「哪一天到哪一天」。",
          "差了起止日期,没查成",
        );
      if (from > to)
        return toolError(
          "from(" + from + ") 晚于 to(" + to + ")。区间倒挂;想查单日就给同一天,或改用 range='today'。",
          "起点晚于终点,没查成",
        );
      spec = { from, to };
      headline = md(from) + "–" + md(to) + " 专注 ";
    } else headline = "今天专注 ";
    const s = await repo.focusStats(spec);
    headline += s.totalMinutes + " 分钟 · " + s.pomodoros + " 个番茄";
    if (!s.lastDay)
      return toolOk("还没有专注记录 —— 这本账上第一个数字,要从专注页按一次「开始」才会有。", {
        display: {
          kind: "focus",
          action: "query",
          asked: !!p.asked,
          title: "还没有专注记录",
          sub: "侧栏「专注」按一次开始,这儿就有账了",
        },
      });
    const parts = s.byTodo.map((t) => t.title + " " + t.minutes + " 分");
    const chips: CardChip[] = s.byTodo.map((t) => ({ icon: "note", text: t.title + " " + t.minutes + " 分" }));
    if (s.unlinkedMinutes) {
      parts.push("没关联待办的 " + s.unlinkedMinutes + " 分");
      chips.push({ icon: "note", text: "没关联待办的 " + s.unlinkedMinutes + " 分" });
    }
    if (s.withheld?.minutes) {
      parts.push("另有 " + s.withheld.minutes + " 分花在 " + s.withheld.todos + " 条隐私模式里建的待办上(标题不外发)");
      chips.push({ icon: "note", text: "隐私模式里建的待办 " + s.withheld.minutes + " 分" });
    }
    const lines = [
      headline + "。",
      ...(parts.length ? ["按待办分布:" + parts.join(" · ") + "。"] : []),
      "最近有记录的一天:" + md(s.lastDay) + "。",
    ];
    return toolOk(lines.join("\n"), {
      display: {
        kind: "focus",
        action: "query",
        asked: !!p.asked,
        title: headline,
        sub: "最近有记录的一天:" + md(s.lastDay),
        chips,
      },
    });
  }
  return {
    name: "focus",
    label: TOOL_LABELS.focus,
    description:
      "专注(番茄)账:某天或某段时间的分钟数、完成的番茄数、按待办的分布、最近有记录的一天。只读:开始、结束计时都做不了(那是 manage 的 focus;打开专注小窗是 manage focus update 带 view mini)。",
    parameters: focusParameters,
    execute: (_id, params) => run(params),
  };
}
