// The page's telemetry, latency probes and tool-failure log.
import { getRepo } from "../repo";
import { createLatency, pageLatencyPorts } from "./latency";
import { telemetry } from "./telemetry";
import { createToolFailureLog } from "./toolFailures";

export {
  telemetry,
  track,
  flushTelemetry,
  reportCrash,
  reportAiError,
  telemetryEnabled,
  setTelemetryEnabled,
} from "./telemetry";
export { timeZoneToken, scrub, messageLabel } from "./scrub";
export type { ToolFailure } from "./toolFailures";

export const latency = createLatency(pageLatencyPorts((name, props) => telemetry.track(name, props)));
export const { probeLatency, latencySummary } = latency;

export const toolFailureLog = createToolFailureLog({ getRepo, now: () => Date.now() });
export const { logToolFailure, flushToolFailures } = toolFailureLog;
