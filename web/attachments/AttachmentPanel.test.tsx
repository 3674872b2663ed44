import { act, cleanup, fireEvent, render, screen, waitFor } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { AttachmentPanel, ATTACHMENT_ALERT_MS } from "./AttachmentPanel";
import { MB } from "./meta";
import { useAttachments } from "./store";
import { freshAttachments } from "./testing";

let env: ReturnType<typeof freshAttachments>;

beforeEach(() => {
  env = freshAttachments();
  env.schedule.set({ todos: [{ id: "t1" }] });
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const file = (name: string, size: number, type = "") => new File([new Uint8Array(size)], name, { type });

function pick(files: File[]) {
  const input = screen.getByTestId("attachment-picker") as HTMLInputElement;
  Object.defineProperty(input, "files", { value: files, configurable: true });
  fireEvent.change(input);
}

describe("AttachmentPanel", () => {
  it("shows the empty drop zone, then rows with kind, size and buttons", async () => {
    const onAdded = vi.fn();
    render(<AttachmentPanel kind="todo" id="t1" onAdded={onAdded} />);
    expect(screen.getByRole("heading").textContent).toBe("附件");
    expect(screen.getByText("拖文件到这里,单个不超过 10 MB")).toBeTruthy();
    pick([file("报告.pdf", 2048, "application/pdf"), file("notes.md", 10)]);
    await screen.findByText("报告.pdf");
    expect(screen.getByRole("heading").textContent).toBe("附件 · 2");
    expect(screen.getByText("PDF · 2 KB")).toBeTruthy();
    expect(screen.getByText("文本 · 10 B")).toBeTruthy();
    expect(screen.getByRole("button", { name: "打开 报告.pdf" })).toBeTruthy();
    expect(onAdded.mock.calls.map((c) => c[0].name)).toEqual(["报告.pdf", "notes.md"]);
    expect((screen.getByTestId("attachment-picker") as HTMLInputElement).value).toBe("");
  });

  it("removes with the store's undo toast", async () => {
    render(<AttachmentPanel kind="todo" id="t1" />);
    pick([file("a.txt", 1)]);
    fireEvent.click(await screen.findByRole("button", { name: "删除附件 a.txt" }));
    await waitFor(() => expect(screen.queryByText("a.txt")).toBeNull());
    expect(env.toasts.last()?.text).toBe("已删除附件「a.txt」");
  });

  it("shows the first refusal for 5 s and still adds the rest", async () => {
    render(<AttachmentPanel kind="todo" id="t1" />);
    vi.useFakeTimers({ shouldAdvanceTime: true });
    pick([file("big.bin", 10 * MB + 1), file("ok.txt", 1), file("big2.bin", 11 * MB)]);
    const alert = await screen.findByRole("alert");
    expect(alert.textContent).toBe("「big.bin」有 10 MB,超过单个附件 10 MB 的上限 —— 这个没加上");
    expect(await screen.findByText("ok.txt")).toBeTruthy();
    await act(async () => {
      await vi.advanceTimersByTimeAsync(ATTACHMENT_ALERT_MS);
    });
    expect(screen.queryByRole("alert")).toBeNull();
  });

  it("reports a write error and stops the remaining files", async () => {
    env.blobs.write = () => Promise.reject("写附件失败: No space left on device");
    render(<AttachmentPanel kind="todo" id="t1" />);
    pick([file("a.txt", 1), file("b.txt", 1)]);
    expect((await screen.findByRole("alert")).textContent).toBe(
      "没加上 —— 本机写入时出了错(写附件失败: No space left on device)",
    );
    expect(useAttachments.getState().items).toEqual([]);
  });

  it("hands files to onFiles instead of adding them, and drops work like picks", async () => {
    const onFiles = vi.fn();
    render(<AttachmentPanel kind="todo" id="t1" onFiles={onFiles} />);
    const zone = screen.getByTestId("attachment-drop");
    fireEvent.dragOver(zone, { dataTransfer: { files: [] } });
    expect(zone.dataset.dragging).toBe("true");
    const dropped = file("d.png", 3, "image/png");
    fireEvent.drop(zone, { dataTransfer: { files: [dropped] } });
    await waitFor(() => expect(onFiles).toHaveBeenCalledWith([dropped]));
    expect(zone.dataset.dragging).toBeUndefined();
    expect(useAttachments.getState().items).toEqual([]);
  });

  it("calls onChooseFiles before the picker opens and onCancelFiles when it is dismissed", () => {
    const order: string[] = [];
    render(
      <AttachmentPanel
        kind="todo"
        id="t1"
        onChooseFiles={() => order.push("choose")}
        onCancelFiles={() => order.push("cancel")}
      />,
    );
    const input = screen.getByTestId("attachment-picker") as HTMLInputElement;
    input.addEventListener("click", () => order.push("picker"));
    fireEvent.click(screen.getByRole("button", { name: "选择文件" }));
    input.dispatchEvent(new Event("cancel"));
    expect(order).toEqual(["choose", "picker", "cancel"]);
  });
});
