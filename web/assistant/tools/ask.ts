// The ask tool: a question with two to four buttons, waiting for the user's choice.
import type { AgentTool } from "../agent";
import { toolOk, toolProtocolError, type ToolResult } from "./results";
import { askParameters, TOOL_LABELS } from "./schemas";
import type { ToolPorts } from "./toolPorts";

export function askTool(ports: ToolPorts): AgentTool {
  async function run(p: Record<string, unknown>): Promise<ToolResult> {
    const question = typeof p.question === "string" ? p.question.trim() : "";
    if (!question) return toolProtocolError("缺少要问的问题");
    const options = (Array.isArray(p.options) ? p.options : [])
      .filter(
        (o): o is { label: string; description?: string } =>
          !!o && typeof o.label === "string" && o.label.trim() !== "",
      )
      .slice(0, 4);
    if (options.length < 2) return toolProtocolError("至少给 2 个选项,否则不用问");
    const answer = ports.ask ? await ports.ask.request(question, options, p.multi === true) : { answered: false };
    if (!answer.answered)
      return toolOk("用户没有选,继续听他说", {
        display: { kind: "ask", action: "query", title: question, note: "未选择", declined: true },
      });
    const choices = [...(answer.picked ?? []), ...(answer.other ? [answer.other] : [])].join("、");
    return toolOk("用户选择了:" + choices, {
      display: { kind: "ask", action: "query", title: question, note: choices },
    });
  }
  return {
    name: "ask",
    label: TOOL_LABELS.ask,
    description:
      "在几条清楚的路之间让用户选,显示成按钮(例:「这条待办已过期,延到明天 / 设个提醒 / 直接完成」);用于岔路和偏好。" +
      "你自己能判断的不要问;建条目、提醒、记忆不用它(它们有自己的确认卡)。给 2-4 个选项,标签要短(最多 12 个字),可以附一句后果说明;少于 2 个或多于 4 个会被拒。",
    parameters: askParameters,
    executionMode: "sequential",
    execute: (_id, params) => run(params),
  };
}
