import { useEffect } from "react";
import { appPorts } from "./appPorts";
import { gateDecided, gateForced, gateVisible, type EntryGate, type GateInput } from "./gate";

/** Gate input while the preferences and account stores are not part of this page. */
export function fallbackGateInput(prefsHydrated: boolean): GateInput {
  const enabled = __NYSK_SETTINGS__.cloudBase !== "";
  return {
    prefsHydrated,
    everEntered: false,
    everLoggedIn: false,
    zeroBannerClosed: false,
    inviteClosed: false,
    enabled,
    authed: false,
    anyAvailable: false,
    methodsState: "failed",
    showLogin: false,
  };
}

export function useEntryGate(input: GateInput, markEntered = appPorts.markEntered): EntryGate {
  const decided = gateDecided(input);
  const forced = gateForced(input);
  const visible = gateVisible(input);
  useEffect(() => {
    if (decided && !forced) markEntered?.();
  }, [decided, forced, markEntered]);
  return { forced, visible };
}
