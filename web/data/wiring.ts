// The data layer's records for the application root: the preferences (their platform calls, load
// and flush) and the account store (sign-in methods at load, the signed-in user at start).
import { shellInternals } from "../shell/internals";
import { useNav } from "../shell/navigation";
import { platform } from "../shell/platform";
import type { Subsystem } from "../shell/subsystem";
import { useToasts } from "../ui/toasts";
import { setAccountPorts, useAccount } from "./cloud/useAccount";
import { storeFlush } from "./flushStores";
import type { ShortcutService } from "./hotkey";
import { flushApp, setPrefsPorts, useApp } from "./prefs";

function shellShortcuts(): ShortcutService | undefined {
  const shell = shellInternals();
  if (!shell) return undefined;
  return {
    register: (combo) => shell.invoke<void>("plugin:global-shortcut|register", { shortcuts: [combo] }),
    unregister: (combo) => shell.invoke<void>("plugin:global-shortcut|unregister", { shortcuts: [combo] }),
  };
}

export const prefsSubsystem: Subsystem = {
  name: "prefs",
  windows: ["main", "mini"],
  connect() {
    const shortcuts = shellShortcuts();
    setPrefsPorts({
      setMiniPos: (pos) => platform.setMiniPos(pos),
      setAutostart: (on) => platform.setAutostart(on),
      isAutostartEnabled: () => platform.isAutostartEnabled(),
      getActiveHotkey: () => platform.getActiveHotkey(),
      ...(shortcuts ? { shortcuts } : {}),
      showStartView: (view) => useNav.setState({ view }),
    });
  },
  load: () => useApp.getState().hydratePrefs(),
  flush: [storeFlush("app", flushApp)],
  wire: ({ platform: p }) => p.onOpenSettings(() => useNav.getState().setView("settings")),
};

export const accountSubsystem: Subsystem = {
  name: "account",
  windows: ["main", "mini"],
  connect() {
    setAccountPorts({
      toast: (input) => void useToasts.getState().push(input),
      markSignedIn: () => useApp.getState().setPrefs({ everEntered: true, everLoggedIn: true }),
    });
  },
  load: () => useAccount.getState().loadMethods(),
  start: () => void useAccount.getState().syncMe(),
};
