// The update checker's record for the application root: started with the main window's wiring
// when the adapter can update, stopped with it.
import type { Subsystem } from "../shell/subsystem";
import { startPlatformUpdateChecker } from ".";

export const updatesSubsystem: Subsystem = {
  name: "updates",
  windows: ["main"],
  wire: ({ platform }) => startPlatformUpdateChecker(platform) ?? (() => {}),
};
