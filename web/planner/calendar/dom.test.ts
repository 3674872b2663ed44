import { describe, expect, it } from "vitest";
import { findByIdAttr } from "./dom";

describe("findByIdAttr", () => {
  it.each(["repeat:s:1", 'a"b', "a]b", "x\\y", "i1 i2", "#x.y"])("finds the element for %j and no other", (id) => {
    const root = document.createElement("div");
    for (const other of ["repeat", "s", "1", "i1", "x", "other"]) {
      const el = document.createElement("div");
      el.setAttribute("data-item", other);
      root.append(el);
    }
    const el = document.createElement("div");
    el.setAttribute("data-item", id);
    root.append(el);
    expect(findByIdAttr(root, "data-item", id)).toBe(el);
  });
});
