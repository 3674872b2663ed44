import { describe, expect, it } from "vitest";
import { createNavStore, PANE_KEY, type NavPorts } from "./navigation";

function ports(local: Record<string, string> = {}, online = true) {
  const latency: string[] = [];
  const p: NavPorts = {
    readLocal: (k) => local[k] ?? null,
    writeLocal: (k, v) => void (local[k] = v),
    startLatency: (kind, name) => void latency.push(kind + ":" + name),
    online: () => online,
  };
  return { p, local, latency };
}

describe("navigation store", () => {
  it.each([
    ["stored list pane", { [PANE_KEY]: "list" }, "list"],
    ["stored calendar pane", { [PANE_KEY]: "cal" }, "cal"],
    ["unknown stored pane", { [PANE_KEY]: "grid" }, "line"],
    ["nothing stored", {}, "line"],
  ])("starts on the %s", (_n, local, pane) => {
    const { p } = ports(local);
    expect(createNavStore(() => p).getState().pane).toBe(pane);
  });

  it("keeps the pane per device and samples view switches", () => {
    const { p, local, latency } = ports();
    const nav = createNavStore(() => p);
    nav.getState().setPane("cal");
    nav.getState().setView("focus");
    expect(local[PANE_KEY]).toBe("cal");
    expect(nav.getState().view).toBe("focus");
    expect(latency).toEqual(["view:focus"]);
  });

  it("starts offline when the browser says so", () => {
    expect(createNavStore(() => ports({}, false).p).getState().offline).toBe(true);
    expect(createNavStore(() => ports({}, true).p).getState().offline).toBe(false);
  });
});
