// Puts the account and sync into the page: the sign-in methods loader, the account refresh at
// start, and the main window's sync wiring (loaded when it starts).
import { lazy } from "react";
import { appViews } from "../../shell/appPorts";
import { START_STEPS, STORE_LOADERS } from "../../shell/storeLoaders";
import { useAccount } from "../cloud/useAccount";

const SignIn = lazy(async () => ({ default: (await import("../cloud/LoginScreen")).LoginScreen }));

export function installAccountAndSync(): void {
  appViews.SignIn = SignIn;
  STORE_LOADERS.push({ name: "sign-in methods", windows: "both", load: () => useAccount.getState().loadMethods() });
  START_STEPS.push(
    { name: "account", windows: "both", run: () => void useAccount.getState().syncMe() },
    { name: "sync wiring", windows: "main", run: async () => (await import("./appSync")).appSync.startSyncWiring() },
  );
}
