// Update offer wired to the platform adapter and the in-app toasts.
import { platform } from "../shell/platform";
import type { Platform } from "../shell/platformTypes";
import { useToasts } from "../ui/toasts";
import { startUpdateChecker } from "./checker";
import { updateCheckHooks, type UpdateToast } from "./offer";

export * from "./offer";
export { startUpdateChecker, type CheckerOptions } from "./checker";
export { UpdateBanner } from "./UpdateBanner";
export {
  AboutUpdateRow,
  checkUpdateNow,
  CHECK_LATEST_TOAST,
  CHECK_UNAVAILABLE_TOAST,
  checkFoundToast,
} from "./AboutUpdateRow";

export const updateToast: UpdateToast = (text, icon, ttl) => {
  useToasts.getState().push({ text, icon, ...(ttl ? { ttl } : {}) });
};

/** Started by the main window's root when the adapter can update; returns the stop function. */
export function startPlatformUpdateChecker(
  adapter: Pick<Platform, "capabilities" | "checkUpdate"> = platform,
): (() => void) | null {
  if (!adapter.capabilities.updater) return null;
  return startUpdateChecker({ check: () => adapter.checkUpdate(), ...updateCheckHooks(undefined, updateToast) });
}
