// Telemetry's record for the application root: the track port of the stores that report, the
// tool-failure log's flush, and the main window's crash reports and periodic sends.
import type { Subsystem } from "../../shell/subsystem";
import { storeFlush } from "../flushStores";
import { setPrefsPorts } from "../prefs";
import { flushToolFailures, telemetry } from "./index";

export const track = (name: string, props: Record<string, unknown> = {}) => telemetry.track(name, props);

export const telemetrySubsystem: Subsystem = {
  name: "telemetry",
  windows: ["main"],
  connect() {
    setPrefsPorts({ track });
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
