import { describe, expect, it } from "vitest";
import { applyTheme, resolveTheme } from "./theme";

function fakeMedia(matches: boolean) {
  const listeners = new Set<() => void>();
  const media = {
    matches,
    addEventListener: (_: string, l: () => void) => listeners.add(l),
    removeEventListener: (_: string, l: () => void) => listeners.delete(l),
    set(v: boolean) {
      media.matches = v;
      for (const l of [...listeners]) l();
    },
    count: () => listeners.size,
  };
  return media;
}

describe("theme resolution", () => {
  it.each([
    ["dark", false, "dark"],
    ["dark", true, "dark"],
    ["light", true, "light"],
    ["system", true, "dark"],
    ["system", false, "light"],
    [undefined, true, "light"],
    ["purple", true, "light"],
  ])("appearance %s with system dark %s gives %s", (appearance, systemDark, expected) => {
    expect(resolveTheme(appearance, systemDark)).toBe(expected);
  });

  it("follows the system live only while the appearance is system", () => {
    const root = document.createElement("html");
    const media = fakeMedia(false);
    const target = { root, media: media as unknown as MediaQueryList };
    applyTheme("system", target);
    expect(root.dataset.theme).toBe("light");
    media.set(true);
    expect(root.dataset.theme).toBe("dark");
    applyTheme("light", target);
    expect(media.count()).toBe(0);
    media.set(false);
    media.set(true);
    expect(root.dataset.theme).toBe("light");
    applyTheme("dark", target);
    media.set(false);
    expect(root.dataset.theme).toBe("dark");
    applyTheme("system", target);
    applyTheme("system", target);
    expect(media.count()).toBe(1);
    expect(root.dataset.theme).toBe("light");
  });
});
