import { platform } from "../shell/platform";
import { isMobileOs } from "../shell/platformTypes";

/** Phone-class: the native mobile shell, or a coarse pointer in a window at most 768 px wide. */
export function isPhoneClass(
  nativeMobile = platform.kind !== "mock" && isMobileOs(platform.os),
  coarse = typeof matchMedia === "function" && matchMedia("(pointer: coarse)").matches,
  width = typeof window === "undefined" ? 1280 : window.innerWidth,
): boolean {
  return nativeMobile || (coarse && width <= 768);
}
