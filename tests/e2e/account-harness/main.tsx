// Mounts the sign-in screen, the account section with its binding rows, or the sync card in a
// given state, over the cloud service the build names; `window.__harness.mount(view, seed)`.
import { StrictMode } from "react";
import { createRoot } from "react-dom/client";
import "../../../web/styles.css";
import "../../../web/data/settings/settings.css";
import { applyTheme } from "../../../web/ui/theme";
import { Toaster } from "../../../web/ui/Toaster";
import { useAccount } from "../../../web/data/cloud/useAccount";
import { LoginScreen } from "../../../web/data/cloud/LoginScreen";
import { AccountBindings } from "../../../web/data/cloud/AccountBinding";
import { AccountSection } from "../../../web/data/settings/sections";
import { useApp } from "../../../web/data/prefs";
import { SyncSettings, type SyncActions } from "../../../web/data/sync/SyncSettings";
import { useSyncStatus } from "../../../web/data/sync/status";
import { initialSyncStatus, type SyncStatus } from "../../../web/data/sync/engine";

interface Seed {
  theme?: "light" | "dark";
  status?: Partial<SyncStatus>;
  syncEnabled?: boolean;
  hydrating?: boolean;
}

const calls: unknown[][] = [];

function stubActions(seed: Seed): SyncActions {
  const note =
    (name: string) =>
    (...args: unknown[]) =>
      void calls.push([name, ...args]);
  return {
    syncNow: () => (note("syncNow")(), true),
    choose: note("choose"),
    bringRest: note("bringRest"),
    discardUnowned: async () => note("discardUnowned")(),
    deleteCloudCopy: async () => (note("deleteCloudCopy")(), 0),
    hydrationPending: () => (seed.hydrating ? ["schedule"] : []),
  };
}

async function mount(view: "login" | "account", seed: Seed = {}) {
  applyTheme(seed.theme ?? "light");
  useApp.setState({ prefsHydrated: true, syncEnabled: seed.syncEnabled ?? false });
  await useAccount.getState().loadMethods();
  if (useAccount.getState().authed) await useAccount.getState().syncMe();
  if (seed.status) useSyncStatus.getState().set({ ...initialSyncStatus(), ...seed.status });
  const actions = stubActions(seed);
  const SyncCard = () => <SyncSettings actions={actions} />;
  createRoot(document.getElementById("root")!).render(
    <StrictMode>
      {view === "login" ? (
        <LoginScreen forced={false} />
      ) : (
        <div className="settings-page settings-content" style={{ maxWidth: 760, paddingTop: 24 }}>
          <div className="setbody">
            <AccountSection hosts={{ AccountBindings, SyncCard }} />
          </div>
        </div>
      )}
      <Toaster />
    </StrictMode>,
  );
}

declare global {
  interface Window {
    __harness: { mount: typeof mount; calls: unknown[][] };
  }
}
window.__harness = { mount, calls };
