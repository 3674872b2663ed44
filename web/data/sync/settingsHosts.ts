// What the account and about sections of the settings screen take from sign-in, sync and
// telemetry: `<SettingsScreen hosts={{ ...accountSettingsHosts, ...others }} />`.
import { AccountBindings } from "../cloud/AccountBinding";
import type { SettingsHosts } from "../settings/sections";
import { latencySummary } from "../telemetry";
import { AppSyncCard } from "./AppSyncCard";

export const accountSettingsHosts: SettingsHosts = {
  AccountBindings,
  SyncCard: AppSyncCard,
  latencySummary,
};
