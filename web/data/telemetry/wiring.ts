// Puts telemetry into the page: the track port, the main window's crash reports and flushes,
// and the tool-failure log's flush.
import { appPorts } from "../../shell/appPorts";
import { START_STEPS } from "../../shell/storeLoaders";
import { flushToolFailures, telemetry } from "./index";

export function installTelemetryWiring(): void {
  appPorts.track = (name, props) => telemetry.track(name, props);
  // the flush list is loaded lazily, like the quit path that reads it
  void import("../flushStores").then((m) => (m.STORE_FLUSHES.toolFailures = flushToolFailures));
  START_STEPS.push({
    name: "telemetry",
    windows: "main",
    run: () => {
      const offCrash = telemetry.installCrashReporting();
      const offFlush = telemetry.startTelemetryFlushing();
      return () => {
        offCrash();
        offFlush();
      };
    },
  });
}
