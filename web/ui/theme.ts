// The appearance preference onto the root element's data-theme, following the system live.

export type Appearance = "dark" | "light" | "system";
export type Theme = "dark" | "light";

export const DARK_QUERY = "(prefers-color-scheme: dark)";

export function resolveTheme(appearance: unknown, systemDark: boolean): Theme {
  if (appearance === "dark") return "dark";
  if (appearance === "system") return systemDark ? "dark" : "light";
  return "light";
}

interface ThemeTarget {
  root: HTMLElement;
  media: MediaQueryList | null;
}

let following: { media: MediaQueryList; onChange: () => void } | null = null;

function defaultTarget(): ThemeTarget {
  return {
    root: document.documentElement,
    media: typeof matchMedia === "function" ? matchMedia(DARK_QUERY) : null,
  };
}

export function setTheme(root: HTMLElement, theme: Theme): void {
  root.dataset.theme = theme;
}

/** Applies the appearance now; with "system" it re-applies on every system scheme change. */
export function applyTheme(appearance: Appearance, target: ThemeTarget = defaultTarget()): Theme {
  if (following) {
    following.media.removeEventListener("change", following.onChange);
    following = null;
  }
  const { root, media } = target;
  const theme = resolveTheme(appearance, media?.matches ?? false);
  setTheme(root, theme);
  if (appearance === "system" && media) {
    const onChange = () => setTheme(root, resolveTheme("system", media.matches));
    media.addEventListener("change", onChange);
    following = { media, onChange };
  }
  return theme;
}
