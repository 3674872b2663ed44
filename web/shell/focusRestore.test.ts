import { afterEach, describe, expect, it } from "vitest";
import { installFocusRestore } from "./focusRestore";

let stop: () => void = () => {};
afterEach(() => {
  stop();
  document.body.innerHTML = "";
});

/** A list of rows, each a list item holding a button; answers the buttons by label. */
function list(labels: string[]) {
  document.body.innerHTML =
    "<ul>" + labels.map((l) => `<li data-row="${l}"><span>${l}</span><button>${l}</button></li>`).join("") + "</ul>";
  stop = installFocusRestore(document);
}

const row = (l: string) => document.querySelector(`[data-row="${l}"]`)!;
const button = (l: string) => row(l).querySelector("button")!;
const settle = () => new Promise((r) => setTimeout(r, 0));

describe("focus restore", () => {
  it.each([
    ["a middle row moves focus to the next row", ["a", "b", "c"], "b", "c"],
    ["the first row moves focus to the next row", ["a", "b", "c"], "a", "b"],
    ["the last row moves focus to the previous row", ["a", "b", "c"], "c", "b"],
  ])("deleting %s", async (_n, labels, removed, focused) => {
    list(labels);
    button(removed).focus();
    row(removed).remove();
    await settle();
    expect(document.activeElement).toBe(button(focused));
  });

  it("the only row gives focus to the list itself, made focusable", async () => {
    list(["a"]);
    button("a").focus();
    row("a").remove();
    await settle();
    const ul = document.querySelector("ul")!;
    expect(document.activeElement).toBe(ul);
    expect(ul.tabIndex).toBe(-1);
  });

  it("a sibling that is itself focusable takes focus directly", async () => {
    document.body.innerHTML = "<div><button id=x>x</button><button id=y>y</button></div>";
    stop = installFocusRestore(document);
    (document.getElementById("x") as HTMLButtonElement).focus();
    document.getElementById("x")!.remove();
    await settle();
    expect(document.activeElement?.id).toBe("y");
  });

  it("does nothing when focus has already moved elsewhere", async () => {
    list(["a", "b"]);
    document.body.insertAdjacentHTML("beforeend", "<input id=elsewhere>");
    button("a").focus();
    const elsewhere = document.getElementById("elsewhere") as HTMLInputElement;
    row("a").remove();
    elsewhere.focus();
    await settle();
    expect(document.activeElement).toBe(elsewhere);
  });

  it("does nothing once removed", async () => {
    list(["a", "b"]);
    stop();
    stop = () => {};
    button("a").focus();
    row("a").remove();
    await settle();
    expect(document.activeElement).toBe(document.body);
  });
});
