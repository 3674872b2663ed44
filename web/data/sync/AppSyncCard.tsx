// The sync card over the page's sync wiring.
import { appSync, pendingHydrationKeys } from "./appSync";
import { SyncSettings } from "./SyncSettings";

const actions = { ...appSync, hydrationPending: pendingHydrationKeys };

export function AppSyncCard() {
  return <SyncSettings actions={actions} />;
}
