// The synchronisation's record for the application root: the sign-in screen while the entry gate
// is up, and the main window's sync wiring (loaded when it starts, after the account refresh).
import { lazy } from "react";
import type { Subsystem } from "../../shell/subsystem";
import { appSync } from "./appSync";

const SignIn = lazy(async () => ({ default: (await import("../cloud/LoginScreen")).LoginScreen }));

export const syncSubsystem: Subsystem = {
  name: "sync",
  windows: ["main"],
  start: () => appSync.startSyncWiring(),
  views: { signIn: SignIn },
};
