// Puts the data layer into the page: the repository behind the planner's stores, the
// preferences' platform calls, the preferences loader and the quit answer.
import { setPlannerPorts } from "../planner/ports";
import { appPorts } from "../shell/appPorts";
import { shellInternals } from "../shell/internals";
import { platform } from "../shell/platform";
import { MAIN_WIRING, STORE_LOADERS } from "../shell/storeLoaders";
import type { ShortcutService } from "./hotkey";
import { answerQuitAfterFlush, QUIT_READY } from "./quit";
import { getRepo, writeQueue } from "./repo";
import { setPrefsPorts, useApp } from "./prefs";
import { installTelemetryWiring } from "./telemetry/wiring";
import { installAccountAndSync } from "./sync/install";

function shellShortcuts(): ShortcutService | undefined {
  const shell = shellInternals();
  if (!shell) return undefined;
  return {
    register: (combo) => shell.invoke<void>("plugin:global-shortcut|register", { shortcuts: [combo] }),
    unregister: (combo) => shell.invoke<void>("plugin:global-shortcut|unregister", { shortcuts: [combo] }),
  };
}

let installed = false;

export function installDataWiring(): void {
  if (installed) return;
  installed = true;
  setPlannerPorts({ getRepo, writeQueue });
  installTelemetryWiring();
  installAccountAndSync();
  const shortcuts = shellShortcuts();
  setPrefsPorts({
    setMiniPos: (pos) => platform.setMiniPos(pos),
    setAutostart: (on) => platform.setAutostart(on),
    isAutostartEnabled: () => platform.isAutostartEnabled(),
    getActiveHotkey: () => platform.getActiveHotkey(),
    ...(shortcuts ? { shortcuts } : {}),
    track: (name, props) => appPorts.track?.(name, props),
  });
  const app = useApp.getState();
  appPorts.setView = app.setView;
  appPorts.setOffline = app.setOffline;
  appPorts.markEntered = app.markEntered;
  STORE_LOADERS.unshift({ name: "prefs", windows: "both", load: () => useApp.getState().hydratePrefs() });
  MAIN_WIRING.push(() =>
    answerQuitAfterFlush({
      onQuitRequested: (cb) => platform.onQuitRequested(cb),
      quitReady: async () => {
        await shellInternals()?.emit(QUIT_READY);
      },
      flushStores: async () => (await import("./flushStores")).flushStores(),
    }),
  );
}
