// Telemetry's record for the application root: the track and latency ports of the stores that
// report, the tool-failure log's flush, and the main window's crash reports and periodic sends.
import { setPlannerPorts } from "../../planner/ports";
import { navPorts } from "../../shell/navigation";
import type { Subsystem } from "../../shell/subsystem";
import { storeFlush } from "../flushStores";
import { setPrefsPorts } from "../prefs";
import { flushToolFailures, probeLatency, telemetry } from "./index";

export const track = (name: string, props: Record<string, unknown> = {}) => telemetry.track(name, props);

export const telemetrySubsystem: Subsystem = {
  name: "telemetry",
  windows: ["main"],
  connect() {
    setPrefsPorts({ track });
    setPlannerPorts({ track, startLatency: (kind, start) => probeLatency(kind, start) });
    navPorts.set({ startLatency: (kind) => probeLatency(kind) });
  },
  flush: [storeFlush("toolFailures", flushToolFailures)],
  wire() {
    const offCrash = telemetry.installCrashReporting();
    const offFlush = telemetry.startTelemetryFlushing();
    return () => {
      offCrash();
      offFlush();
    };
  },
};
