// What the tools see of a session's ports, and the receiver of time-zone faults.
import type { Dayjs } from "../../planner/dates";
import type { TurnPorts } from "../ports";
import { inZone, type ZoneFaultSink } from "./formats";
import type { ToolTelemetry } from "./results";

export type ToolPorts = TurnPorts & {
  clock?: { now(): number; timeZone(): string };
  telemetry: ToolTelemetry;
};

let zoneFaults: ZoneFaultSink | undefined;

/** Installs where faults of an unknown time zone are reported. */
export function receiveZoneFaults(sink: ZoneFaultSink | undefined): void {
  zoneFaults = sink;
}

/** The instant in the session's zone (the local clock's values when the zone is unknown). */
export function zoned(ports: Pick<ToolPorts, "clock">, t: string | number, place: string): Dayjs {
  return inZone(t, ports.clock?.timeZone(), place, zoneFaults);
}
