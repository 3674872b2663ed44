// index.html's static desk, the main window's first frame, is the rail the first render draws.
import { readFileSync } from "node:fs";
import { createElement } from "react";
import { renderToStaticMarkup } from "react-dom/server";
import { Search } from "lucide-react";
import { expect, it } from "vitest";
import { AssistantMark } from "../../ui/marks";
import { RAIL_ITEMS } from "../layout";
import { useNav } from "../navigation";
import { ITEM_ICONS } from "./LeftRail";

/** The markup as the HTML parser serializes it, so both sides compare alike. */
function parsed(markup: string): string {
  const t = document.createElement("template");
  t.innerHTML = markup;
  return t.innerHTML;
}

it("draws the rail's own mark, search icon, item icons and labels, with the first view marked", () => {
  const page = new DOMParser().parseFromString(readFileSync("web/index.html", "utf8"), "text/html");
  const rail = page.querySelector(".boot-desk .rail")!;
  expect(rail.querySelector(".rail-mark")!.outerHTML).toBe(
    parsed(renderToStaticMarkup(<AssistantMark size={32} className="rail-mark" />)),
  );
  expect(rail.querySelector(":scope > .rbtn")!.innerHTML).toBe(parsed(renderToStaticMarkup(<Search size={20} />)));
  const items = [...rail.querySelectorAll(".rail-items > .rbtn")];
  expect(items.map((b) => b.querySelector(".rbtn-l")!.textContent)).toEqual(RAIL_ITEMS.map((i) => i.label));
  items.forEach((b, i) =>
    expect(b.querySelector("svg")!.outerHTML).toBe(
      parsed(renderToStaticMarkup(createElement(ITEM_ICONS[RAIL_ITEMS[i].key], { size: 19, "aria-hidden": true }))),
    ),
  );
  const first = RAIL_ITEMS.findIndex((i) => i.key === useNav.getState().view);
  expect(items.map((b) => b.classList.contains("on"))).toEqual(RAIL_ITEMS.map((_, i) => i === first));
});
