// The tool list of one turn, in its order.
import type { AgentTool } from "../agent";
import type { TurnPorts } from "../ports";
import type { ArgsListener } from "../session";
import { askTool } from "./ask";
import { focusTool } from "./focus";
import { goalTool } from "./goal";
import { itemTool } from "./item";
import { manageTool } from "./manage";
import { memoryTool } from "./memory";
import { reminderTool } from "./reminder";
import { slotTool } from "./slot";
import { receiveZoneFaults, type ToolPorts } from "./toolPorts";

const noTelemetry = { toolFailure() {}, staleWrite() {}, schemaReject() {} };

/** Tool executors in the list's order; manage joins only where its port exists. */
const BUILDERS: ((ports: ToolPorts) => AgentTool)[] = [
  itemTool,
  slotTool,
  reminderTool,
  memoryTool,
  goalTool,
  askTool,
  focusTool,
];

export function buildTools(turnPorts: TurnPorts, onArgs?: ArgsListener): AgentTool[] {
  const telemetry: ToolPorts["telemetry"] = { ...noTelemetry, ...(turnPorts.telemetry ?? {}) };
  const ports: ToolPorts = { ...turnPorts, telemetry } as ToolPorts;
  receiveZoneFaults((zone, place) => telemetry.badTimeZone?.(zone, place));
  const tools = BUILDERS.map((build) => build(ports));
  if (ports.manage) tools.push(manageTool(ports));
  if (!onArgs) return tools;
  return tools.map((tool) => ({
    ...tool,
    execute(toolCallId, params, signal) {
      try {
        onArgs(toolCallId, tool.name, params);
      } catch (e) {
        console.error("[tool] 实参回调出错(不影响这次调用)", e);
      }
      return tool.execute(toolCallId, params, signal);
    },
  }));
}
