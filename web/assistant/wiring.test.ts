import { afterEach, describe, expect, it } from "vitest";
import { freshReminderPorts } from "../planner/reminders/testing";
import { reminderPorts } from "../planner/reminders/ports";
import { useChat } from "./stores";
import { assistantSubsystem } from "./wiring";

describe("assistant wiring", () => {
  afterEach(() => freshReminderPorts());

  it("hands the reminder engine's briefs to the active chat session", () => {
    useChat.setState({ sessions: [{ id: "s1", title: "今天", messages: [] }], activeId: "s1", hydrated: true });
    assistantSubsystem.connect!();
    reminderPorts().pushBrief("morning", "07:30");
    const active = useChat.getState().sessions.find((s) => s.id === useChat.getState().activeId);
    expect(active?.messages.at(-1)?.brief).toEqual({ kind: "morning", time: "07:30" });
  });
});
