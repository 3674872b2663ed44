// The one adapter every native call and event goes through, chosen once at load.
import { createDesktopPlatform } from "./desktopPlatform";
import { shellInternals, type ShellInternals } from "./internals";
import { mockPlatform } from "./mockPlatform";
import type { Platform } from "./platformTypes";

export function selectPlatform(shell: ShellInternals | undefined, userAgent: string): Platform {
  return shell ? createDesktopPlatform(shell, userAgent) : mockPlatform;
}

export const platform: Platform = selectPlatform(
  shellInternals(),
  typeof navigator === "undefined" ? "" : navigator.userAgent,
);

export { mockPlatform } from "./mockPlatform";
export { createDesktopPlatform } from "./desktopPlatform";
export * from "./platformTypes";
export * from "./windows";
export { parseToastAction } from "./toastAction";
export { placeOnWorkArea } from "./placement";
export { MINI_ADD_FAILED, MINI_ADD_TIMEOUT } from "./miniHandover";
