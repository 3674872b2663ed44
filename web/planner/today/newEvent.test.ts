process.env.TZ = "Asia/Shanghai";
import { afterEach, describe, expect, it } from "vitest";
import { DEFAULT_LEAD_MIN, setDefaultLead } from "../registries";
import { defaultNewEventStart, newEventDraft } from "./newEvent";

const L = (s: string) => new Date(s.replace(" ", "T")).toISOString();
const NOW = new Date("2025-03-05T10:25:00").getTime();
afterEach(() => setDefaultLead(() => DEFAULT_LEAD_MIN));

describe("new event drafts", () => {
  it.each([
    ["2025-03-05", "2025-03-05 11:00"],
    ["2025-03-09", "2025-03-09 11:00"],
    ["2025-03-01", "2025-03-01 11:00"],
  ])("starts on %s at %s", (day, want) => {
    expect(defaultNewEventStart(day, NOW)).toBe(L(want));
  });
  it("late in the evening the next full hour of today is tomorrow", () => {
    expect(defaultNewEventStart("2025-03-05", new Date("2025-03-05T23:40:00").getTime())).toBe(L("2025-03-06 00:00"));
  });
  it("an hour long, titled empty, with the default lead", () => {
    setDefaultLead(() => 30);
    expect(newEventDraft(L("2025-03-05 11:00"))).toEqual({
      id: "new",
      title: "",
      startAt: L("2025-03-05 11:00"),
      endAt: L("2025-03-05 12:00"),
      remindBeforeMin: 30,
      repeat: "none",
      activity: [],
    });
  });
});
