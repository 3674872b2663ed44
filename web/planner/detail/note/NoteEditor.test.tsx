import { act, cleanup, render, screen } from "@testing-library/react";
import { EditorSelection } from "@codemirror/state";
import { EditorView } from "@codemirror/view";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { useAttachments } from "../../../attachments";
import { fakeFile, freshAttachments } from "../../../attachments/testing";
import { forgetUnsavedNotes, NoteEditor, type NoteEditorApi } from "./NoteEditor";

let env: ReturnType<typeof freshAttachments>;
beforeEach(async () => {
  vi.useFakeTimers();
  forgetUnsavedNotes();
  env = freshAttachments();
  env.schedule.set({ todos: [{ id: "t1" }, { id: "t2" }] });
  await useAttachments.getState().hydrate();
});
afterEach(() => {
  cleanup();
  vi.useRealTimers();
});

const viewOf = (container: HTMLElement) =>
  EditorView.findFromDOM(container.querySelector(".cm-editor") as HTMLElement)!;
const type = (view: EditorView, text: string) =>
  act(() => {
    const at = view.state.doc.length;
    view.dispatch({
      changes: { from: at, insert: text },
      selection: EditorSelection.cursor(at + text.length),
      userEvent: "input.type",
    });
  });

describe("NoteEditor saving", () => {
  it("saves 600 ms after typing stops, once", () => {
    const onSave = vi.fn();
    const { container } = render(<NoteEditor value="" onSave={onSave} />);
    const view = viewOf(container);
    type(view, "买菜");
    act(() => void vi.advanceTimersByTime(599));
    expect(onSave).not.toHaveBeenCalled();
    type(view, "!");
    act(() => void vi.advanceTimersByTime(599));
    expect(onSave).not.toHaveBeenCalled();
    act(() => void vi.advanceTimersByTime(1));
    expect(onSave.mock.calls).toEqual([["买菜!"]]);
  });

  it("never saves over 2,000 characters, says so, keeps the text per item, and saves once back under", () => {
    const onSave = vi.fn();
    const owner = { kind: "todo" as const, id: "t1" };
    const { container, unmount } = render(<NoteEditor key="t1" value="" onSave={onSave} owner={owner} />);
    type(viewOf(container), "字".repeat(2001));
    act(() => void vi.advanceTimersByTime(1000));
    expect(onSave).not.toHaveBeenCalled();
    expect(screen.getByTestId("note-counter").textContent).toBe("超出 1 字 · 这些字还没保存 2001 / 2,000");
    unmount();
    expect(onSave).not.toHaveBeenCalled();
    // Another item, then back: the unsaved text is still there.
    const other = render(<NoteEditor key="t2" value="别的" onSave={vi.fn()} owner={{ kind: "todo", id: "t2" }} />);
    expect(viewOf(other.container).state.doc.toString()).toBe("别的");
    other.unmount();
    const back = render(<NoteEditor key="t1" value="" onSave={onSave} owner={owner} />);
    const view = viewOf(back.container);
    expect(view.state.doc.length).toBe(2001);
    expect(screen.getByTestId("note-counter").textContent).toContain("这些字还没保存");
    act(() => void view.dispatch({ changes: { from: 0, to: 1 }, userEvent: "delete" }));
    act(() => void vi.advanceTimersByTime(600));
    expect(onSave.mock.calls).toEqual([["字".repeat(2000)]]);
    expect(screen.getByTestId("note-counter").textContent).toBe("2000 / 2,000");
  });

  it("waits for an input method to finish, then saves 600 ms later", () => {
    const onSave = vi.fn();
    const { container } = render(<NoteEditor value="" onSave={onSave} />);
    const view = viewOf(container);
    act(() => void view.contentDOM.dispatchEvent(new CompositionEvent("compositionstart")));
    type(view, "ni");
    act(() => void vi.advanceTimersByTime(2000));
    expect(onSave).not.toHaveBeenCalled();
    act(() => void view.contentDOM.dispatchEvent(new CompositionEvent("compositionend")));
    act(() => void vi.advanceTimersByTime(599));
    expect(onSave).not.toHaveBeenCalled();
    act(() => void vi.advanceTimersByTime(1));
    expect(onSave.mock.calls).toEqual([["ni"]]);
  });

  it("an outside update replaces the text without a save or an undo step", () => {
    const onSave = vi.fn();
    const { container, rerender } = render(<NoteEditor value="旧" onSave={onSave} />);
    rerender(<NoteEditor value="同步来的" onSave={onSave} />);
    const view = viewOf(container);
    expect(view.state.doc.toString()).toBe("同步来的");
    act(() => void vi.advanceTimersByTime(1000));
    expect(onSave).not.toHaveBeenCalled();
    expect(view.state.doc.toString()).toBe("同步来的");
  });
});

describe("NoteEditor files", () => {
  it("files go in as attachment links in order, at the captured position, escaped", async () => {
    vi.useRealTimers();
    const onSave = vi.fn();
    const api = { current: null as NoteEditorApi | null };
    const { container } = render(
      <NoteEditor value={"前\n后"} onSave={onSave} owner={{ kind: "todo", id: "t1" }} apiRef={api} />,
    );
    const view = viewOf(container);
    act(() => void view.dispatch({ selection: EditorSelection.cursor(2) }));
    await act(async () => {
      await api.current!.insertFiles([fakeFile("a[1].txt", 3), fakeFile("b.txt", 4)], 2);
    });
    const items = useAttachments.getState().items;
    expect(items.map((m) => m.name)).toEqual(["a[1].txt", "b.txt"]);
    expect(view.state.doc.toString()).toBe(
      "前\n[附件:a\\[1\\].txt](attach:" + items[0].id + ")\n[附件:b.txt](attach:" + items[1].id + ")后",
    );
  });
});
