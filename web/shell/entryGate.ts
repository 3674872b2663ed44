import { useEffect } from "react";
import { useShallow } from "zustand/react/shallow";
import { useAccount } from "../data/cloud/useAccount";
import { useApp } from "../data/prefs";
import { gateDecided, gateForced, gateVisible, type EntryGate, type GateInput } from "./gate";

/** The entry gate's input from the preferences and the account store. */
export function useGateInput(): GateInput {
  const prefs = useApp(
    useShallow((s) => ({
      prefsHydrated: s.prefsHydrated,
      everEntered: s.everEntered,
      everLoggedIn: s.everLoggedIn,
      zeroBannerClosed: s.zeroBannerClosed,
      inviteClosed: s.inviteClosed,
    })),
  );
  const account = useAccount(
    useShallow((s) => ({
      enabled: s.enabled,
      authed: s.authed,
      anyAvailable: s.anyAvailable === true,
      methodsState: s.methodsState === "ok" || s.methodsState === "failed" ? s.methodsState : ("loading" as const),
      showLogin: s.showLogin,
    })),
  );
  return { ...prefs, ...account };
}

const markEnteredInPrefs = () => useApp.getState().markEntered();

export function useEntryGate(input: GateInput, markEntered: () => void = markEnteredInPrefs): EntryGate {
  const decided = gateDecided(input);
  const forced = gateForced(input);
  const visible = gateVisible(input);
  useEffect(() => {
    if (decided && !forced) markEntered();
  }, [decided, forced, markEntered]);
  return { forced, visible };
}
