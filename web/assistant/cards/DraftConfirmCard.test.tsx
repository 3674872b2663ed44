import { cleanup, fireEvent, render, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { DraftConfirmCard } from "./DraftConfirmCard";

afterEach(cleanup);

describe("a memory confirmation card", () => {
  const cases = [
    { draft: { kind: "memory" as const, title: "不吃香菜" }, line: "栖禾想记住:「不吃香菜」", accept: "记住", cancel: "不用" },
    {
      draft: { kind: "memory" as const, title: "不吃香菜", forget: true as const },
      line: "栖禾想忘掉:「不吃香菜」",
      accept: "忘掉",
      cancel: "留着",
    },
  ];
  for (const c of cases)
    it("reads " + c.line + " with the buttons " + c.accept + " and " + c.cancel, () => {
      const onConfirm = vi.fn();
      const onCancel = vi.fn();
      render(<DraftConfirmCard draft={c.draft} state="pending" onConfirm={onConfirm} onCancel={onCancel} />);
      expect(screen.getByTestId("draft-card").textContent).toContain(c.line);
      fireEvent.click(screen.getByRole("button", { name: c.accept }));
      expect(onConfirm).toHaveBeenCalledWith(c.draft);
      fireEvent.click(screen.getByRole("button", { name: c.cancel }));
      expect(onCancel).toHaveBeenCalledOnce();
      expect(screen.getAllByRole("button").map((b) => b.textContent)).toEqual([c.accept, c.cancel]);
    });
});
