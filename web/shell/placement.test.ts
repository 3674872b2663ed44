import { describe, expect, it } from "vitest";
import { createDesktopPlatform } from "./desktopPlatform";
import { fakeShell } from "./fakeShell";
import { placeOnWorkArea, type WorkArea } from "./placement";
import { FOCUS_MINI_POS_KEY, loadFocusMiniPos, saveFocusMiniPos } from "./windows";

const left: WorkArea = { x: 0, y: 0, width: 1920, height: 1040 };
const right: WorkArea = { x: 1920, y: 0, width: 1280, height: 1024 };
const size = { width: 200, height: 100 };

describe("placeOnWorkArea", () => {
  it.each([
    ["fully visible stays", { x: 100, y: 100 }, [left], { x: 100, y: 100 }],
    ["touching the right edge exactly stays", { x: 1720, y: 940 }, [left], { x: 1720, y: 940 }],
    ["one pixel over the right edge is clamped", { x: 1721, y: 100 }, [left], { x: 1720, y: 100 }],
    ["half off the bottom", { x: 300, y: 1000 }, [left], { x: 300, y: 940 }],
    ["off the top-left corner", { x: -50, y: -20 }, [left], { x: 0, y: 0 }],
    ["spanning two monitors is kept", { x: 1820, y: 100 }, [left, right], { x: 1820, y: 100 }],
    ["centre on the right monitor, off its bottom", { x: 2000, y: 1000 }, [left, right], { x: 2000, y: 924 }],
    ["far away goes to the nearer area", { x: 5000, y: 100 }, [left, right], { x: 3000, y: 100 }],
    ["fractions are rounded", { x: -3.6, y: 10.4 }, [left], { x: 0, y: 10 }],
    ["empty areas are ignored", { x: -50, y: 0 }, [{ x: 0, y: 0, width: 0, height: 500 }, left], { x: 0, y: 0 }],
    ["a window larger than the area sits at its top-left", { x: 50, y: 50 }, [{ x: 10, y: 20, width: 100, height: 50 }], { x: 10, y: 20 }],
  ])("%s", (_n, pos, areas, expected) => {
    expect(placeOnWorkArea(pos, size, areas)).toEqual(expected);
  });

  it("no usable area gives no result", () => {
    expect(placeOnWorkArea({ x: 0, y: 0 }, size, [])).toBeNull();
    expect(placeOnWorkArea({ x: 0, y: 0 }, size, [{ x: 0, y: 0, width: -5, height: 10 }])).toBeNull();
  });

  it("on equal overlap the area nearer to the centre wins", () => {
    const a: WorkArea = { x: 0, y: 0, width: 100, height: 100 };
    const b: WorkArea = { x: 400, y: 0, width: 100, height: 100 };
    expect(placeOnWorkArea({ x: 150, y: 0 }, { width: 60, height: 60 }, [a, b])).toEqual({ x: 40, y: 0 });
    expect(placeOnWorkArea({ x: 300, y: 0 }, { width: 60, height: 60 }, [a, b])).toEqual({ x: 400, y: 0 });
  });
});

describe("showFocusMini", () => {
  function shellWith(outerSize: unknown, position = { x: 5, y: 5 }) {
    const shell = fakeShell("main");
    shell.replies.set("plugin:window|outer_size", outerSize);
    shell.replies.set("plugin:window|outer_position", position);
    shell.replies.set("plugin:window|available_monitors", [
      { name: "a", position: { x: 0, y: 0 }, size: { width: 1920, height: 1080 }, workArea: { position: { x: 0, y: 0 }, size: { width: 1920, height: 1040 } }, scaleFactor: 1 },
    ]);
    shell.replies.set("plugin:window|set_position", null);
    shell.replies.set("present_focus_mini", null);
    return shell;
  }

  it("moves a half off-screen saved place into the work area and saves it", async () => {
    saveFocusMiniPos({ x: 1800, y: 500 });
    const shell = shellWith({ width: 240, height: 120 });
    await createDesktopPlatform(shell).showFocusMini!(true);
    expect(shell.calls.find((c) => c.cmd === "plugin:window|set_position")?.args).toEqual({ label: "focus", x: 1680, y: 500 });
    expect(loadFocusMiniPos()).toEqual({ x: 1680, y: 500 });
    expect(shell.calls.at(-1)).toEqual({ cmd: "present_focus_mini", args: { foreground: true, pinned: true } });
  });

  it("keeps a fully visible saved place without rewriting it", async () => {
    localStorage.setItem(FOCUS_MINI_POS_KEY, '{"x":100,"y":200}');
    const shell = shellWith({ width: 240, height: 120 });
    await createDesktopPlatform(shell).showFocusMini!(false);
    expect(shell.calls.find((c) => c.cmd === "plugin:window|set_position")?.args).toEqual({ label: "focus", x: 100, y: 200 });
    expect(localStorage.getItem(FOCUS_MINI_POS_KEY)).toBe('{"x":100,"y":200}');
  });

  it("an unusable size computes no place before presenting, and tries once more after", async () => {
    localStorage.setItem("nysk:focusMiniPinned", "0");
    const shell = shellWith({ width: 20, height: 120 });
    await createDesktopPlatform(shell).showFocusMini!();
    expect(shell.calls.map((c) => c.cmd)).toEqual([
      "plugin:window|outer_size",
      "present_focus_mini",
      "plugin:window|outer_size",
    ]);
    expect(shell.calls[1].args).toEqual({ foreground: true, pinned: false });
  });

  it("a failing present reaches the caller", async () => {
    const shell = shellWith({ width: 240, height: 120 });
    shell.replies.delete("present_focus_mini");
    await expect(createDesktopPlatform(shell).showFocusMini!()).rejects.toBe("Command present_focus_mini not found");
  });
});
