// The rail drawn before the first render names the rail's own items, in order.
import { readFileSync } from "node:fs";
import { expect, it } from "vitest";
import { RAIL_ITEMS } from "./layout";

it("the first frame's rail labels are the rail's items", () => {
  const css = readFileSync("web/shell/firstFrame.css", "utf8");
  const content = /#root:empty::after\s*{[^}]*content:\s*"([^"]*)"/.exec(css)?.[1];
  expect(content?.split("\\A")).toEqual(RAIL_ITEMS.map((i) => i.label));
});
