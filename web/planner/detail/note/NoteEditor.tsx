// The note editor: markdown with live rendering, autosave, the length limit and files as attachment links.
import { useEffect, useRef, useState, type MutableRefObject } from "react";
import { defaultKeymap, history, historyKeymap, isolateHistory } from "@codemirror/commands";
import {
  deleteMarkupBackward,
  insertNewlineContinueMarkupCommand,
  markdown,
  markdownLanguage,
} from "@codemirror/lang-markdown";
import { Annotation, ChangeSet, Compartment, EditorSelection, EditorState, Transaction } from "@codemirror/state";
import { dropCursor, EditorView, keymap, placeholder as placeholderExt } from "@codemirror/view";
import { openAttachment, useAttachments, type AttachmentFile, type AttachmentOwner } from "../../../attachments";
import { noteDecorations, refreshChips } from "./decorations";
import { attachmentLink, NOTE_AUTOSAVE_MS, NOTE_MAX_CHARS, noteCounterText } from "./links";
import { togglePrefixEdits, type LinePrefix } from "./toolbar";
import "./note.css";

export interface NoteEditorApi {
  insertAtCursor(text: string): void;
  captureFilePosition(): void;
  cancelFilePosition(): void;
  insertFiles(files: readonly AttachmentFile[], position?: number): Promise<void>;
}

export interface NoteEditorProps {
  value: string;
  onSave(text: string): void;
  minHeight?: number;
  placeholder?: string;
  owner?: AttachmentOwner;
  apiRef?: MutableRefObject<NoteEditorApi | null>;
}

/** Replacing the text from outside: neither saved nor undoable. */
const outside = Annotation.define<boolean>();

/** Over-limit text not saved yet, per item, so that switching items and back keeps it. */
const unsaved = new Map<string, string>();
const ownerKey = (o: AttachmentOwner | undefined) => (o ? o.kind + ":" + o.id : "");

/** Test hook: forget kept texts. */
export function forgetUnsavedNotes(): void {
  unsaved.clear();
}

const FILE_FAILED = (name: string) => "「" + name + "」没加上，本机文件写入失败，请重试。";

export function NoteEditor({
  value,
  onSave,
  minHeight = 106,
  placeholder = "写点什么…",
  owner,
  apiRef,
}: NoteEditorProps) {
  const host = useRef<HTMLDivElement>(null);
  const viewRef = useRef<EditorView | null>(null);
  const saveRef = useRef(onSave);
  saveRef.current = onSave;
  const [length, setLength] = useState(() => (unsaved.get(ownerKey(owner)) ?? value).length);
  const [live, setLive] = useState(true);
  const [focused, setFocused] = useState(false);
  const [busy, setBusy] = useState(0);
  const [error, setError] = useState("");
  const items = useAttachments((s) => s.items);
  const itemsRef = useRef(items);
  itemsRef.current = items;
  const st = useRef({
    lastSaved: value,
    known: value,
    composing: false,
    hadFocus: false,
    timer: 0 as ReturnType<typeof setTimeout> | 0,
    pending: [] as { from: number; to: number }[],
    captured: null as { from: number; to: number } | null,
    chain: Promise.resolve() as Promise<void>,
    gone: false,
    lastState: null as EditorState | null,
  });
  const decoCompartment = useRef(new Compartment());
  const inner = useRef<NoteEditorApi | null>(null);
  const key = ownerKey(owner);

  useEffect(() => {
    const s = st.current;
    const save = () => {
      if (s.timer) clearTimeout(s.timer);
      s.timer = 0;
      const view = viewRef.current;
      const text = view ? view.state.doc.toString() : (s.lastState?.doc.toString() ?? s.lastSaved);
      if (key) {
        if (text.length > NOTE_MAX_CHARS) unsaved.set(key, text);
        else unsaved.delete(key);
      }
      if (s.composing || text.length > NOTE_MAX_CHARS || text === s.lastSaved) return;
      saveRef.current(text);
      s.lastSaved = text;
      s.known = text;
    };
    const schedule = () => {
      if (s.timer) clearTimeout(s.timer);
      s.timer = 0;
      if (!s.composing) s.timer = setTimeout(save, NOTE_AUTOSAVE_MS);
    };
    const chipHost = {
      items: () => itemsRef.current,
      open: (meta: Parameters<typeof openAttachment>[0]) => {
        openAttachment(meta).catch(() => setError("文件没能打开，请从附件区重试。"));
      },
    };
    const enter = insertNewlineContinueMarkupCommand({ nonTightLists: false });
    const kept = key ? unsaved.get(key) : undefined;
    const state = EditorState.create({
      doc: kept ?? value,
      extensions: [
        history(),
        keymap.of([
          { key: "Enter", run: enter },
          { key: "Backspace", run: deleteMarkupBackward },
          ...defaultKeymap,
          ...historyKeymap,
        ]),
        markdown({ base: markdownLanguage, completeHTMLTags: false, addKeymap: false }),
        EditorView.lineWrapping,
        dropCursor(),
        placeholderExt(placeholder),
        EditorView.contentAttributes.of({
          "aria-label": "备注",
          "aria-multiline": "true",
          "data-testid": "detail-note-input",
          spellcheck: "false",
        }),
        decoCompartment.current.of(noteDecorations(chipHost, () => s.composing)),
        EditorView.updateListener.of((u) => {
          s.lastState = u.state;
          if (u.focusChanged) setFocused(u.view.hasFocus);
          if (u.selectionSet && u.view.hasFocus) s.hadFocus = true;
          if (!u.docChanged) return;
          s.pending = s.pending.map((r) => ({ from: u.changes.mapPos(r.from, 1), to: u.changes.mapPos(r.to, 1) }));
          if (s.captured)
            s.captured = { from: u.changes.mapPos(s.captured.from, 1), to: u.changes.mapPos(s.captured.to, 1) };
          setLength(u.state.doc.length);
          if (u.transactions.some((t) => t.annotation(outside))) return;
          schedule();
        }),
        EditorView.domEventHandlers({
          focus: () => {
            s.hadFocus = true;
          },
          blur: () => {
            if (!s.composing) save();
          },
          compositionstart: () => {
            s.composing = true;
            if (s.timer) clearTimeout(s.timer);
            s.timer = 0;
          },
          compositionend: () => {
            s.composing = false;
            schedule();
          },
          drop: (e, view) => {
            const files = e.dataTransfer?.files;
            if (!owner || !files || !files.length) return false;
            e.preventDefault();
            const pos = view.posAtCoords({ x: e.clientX, y: e.clientY }) ?? view.state.selection.main.head;
            void api.insertFiles([...files], pos);
            return true;
          },
          paste: (e, view) => {
            const files = e.clipboardData?.files;
            if (!owner || !files || !files.length) return false;
            e.preventDefault();
            const sel = view.state.selection.main;
            void insertRange([...files], { from: sel.from, to: sel.to });
            return true;
          },
        }),
      ],
    });
    const view = new EditorView({ state, parent: host.current! });
    viewRef.current = view;
    s.lastState = state;
    s.gone = false;
    if (kept !== undefined) setLength(kept.length);

    const insertRange = (files: readonly AttachmentFile[], range: { from: number; to: number }) => {
      if (!owner || !files.length) return Promise.resolve();
      s.pending.push(range);
      setBusy((n) => n + 1);
      setError("");
      const run = async () => {
        const links: string[] = [];
        const reasons: string[] = [];
        for (const f of files) {
          try {
            const r = await useAttachments.getState().add(owner, f);
            if (r.ok) links.push(attachmentLink(r.meta));
            else reasons.push(r.reason);
          } catch {
            reasons.push(FILE_FAILED(f.name));
          }
        }
        const i = s.pending.indexOf(range);
        const target = i >= 0 ? s.pending.splice(i, 1)[0] : range;
        if (links.length) {
          const text = links.join("\n");
          const v = viewRef.current;
          if (v) {
            const caretWas = v.state.selection.main;
            const untouched = caretWas.from === target.from && caretWas.to === target.to;
            v.dispatch({
              changes: { from: target.from, to: target.to, insert: text },
              selection: untouched || !s.hadFocus ? EditorSelection.cursor(target.from + text.length) : undefined,
              scrollIntoView: v.hasFocus,
              userEvent: "input",
              annotations: isolateHistory.of("full"),
            });
          } else if (s.lastState) {
            // The editor is gone: apply to its last text and save at once.
            const next = s.lastState.update({
              changes: ChangeSet.of({ from: target.from, to: target.to, insert: text }, s.lastState.doc.length),
            }).state;
            s.lastState = next;
            const doc = next.doc.toString();
            if (doc.length <= NOTE_MAX_CHARS) {
              saveRef.current(doc);
              s.lastSaved = doc;
            }
          }
        }
        if (!s.gone) setError(reasons.join("\n"));
      };
      const p = s.chain.then(run, run).finally(() => {
        if (!s.gone) setBusy((n) => n - 1);
      });
      s.chain = p;
      return p;
    };
    const api: NoteEditorApi = {
      insertAtCursor(text) {
        const v = viewRef.current;
        if (!v) return;
        const sel = v.state.selection.main;
        v.dispatch({
          changes: { from: sel.from, to: sel.to, insert: text },
          selection: EditorSelection.cursor(sel.from + text.length),
          userEvent: "input",
        });
      },
      captureFilePosition() {
        const v = viewRef.current;
        if (!v) return;
        const sel = v.state.selection.main;
        s.captured = s.hadFocus ? { from: sel.from, to: sel.to } : { from: v.state.doc.length, to: v.state.doc.length };
      },
      cancelFilePosition() {
        s.captured = null;
      },
      insertFiles(files, position) {
        const v = viewRef.current;
        let range: { from: number; to: number };
        if (position !== undefined) range = { from: position, to: position };
        else if (s.captured) range = s.captured;
        else if (v && s.hadFocus) range = { from: v.state.selection.main.from, to: v.state.selection.main.to };
        else range = { from: v?.state.doc.length ?? 0, to: v?.state.doc.length ?? 0 };
        s.captured = null;
        return insertRange(files, range);
      },
    };
    inner.current = api;
    if (apiRef) apiRef.current = api;
    return () => {
      s.composing = false;
      save();
      s.gone = true;
      view.destroy();
      viewRef.current = null;
      inner.current = null;
      if (apiRef && apiRef.current === api) apiRef.current = null;
    };
    // One editor per mounted note; the parent keys it by item.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, []);

  // A new value from outside replaces the text without history or a save.
  useEffect(() => {
    const s = st.current;
    const view = viewRef.current;
    if (!view || value === s.known) return;
    s.known = value;
    s.lastSaved = value;
    if (key) unsaved.delete(key);
    if (view.state.doc.toString() === value) return;
    view.dispatch({
      changes: { from: 0, to: view.state.doc.length, insert: value },
      annotations: [outside.of(true), Transaction.addToHistory.of(false)],
    });
  }, [value, key]);

  useEffect(() => {
    viewRef.current?.dispatch({ effects: refreshChips.of(null) });
  }, [items]);

  const prefix = (p: LinePrefix) => {
    const v = viewRef.current;
    if (!v) return;
    const sel = v.state.selection.main;
    const edits = togglePrefixEdits(v.state.doc.toString(), sel.from, sel.to, p);
    if (!edits.length) return;
    const changes = v.state.changes(edits);
    v.dispatch({
      changes,
      selection: v.state.selection.map(changes),
      userEvent: "input",
      annotations: isolateHistory.of("full"),
    });
  };
  const wrap = (m: string) => {
    const v = viewRef.current;
    if (!v) return;
    const sel = v.state.selection.main;
    v.dispatch({
      changes: [
        { from: sel.from, insert: m },
        { from: sel.to, insert: m },
      ],
      selection: EditorSelection.range(sel.from + m.length, sel.to + m.length),
      userEvent: "input",
    });
  };
  const toggleMode = () => {
    const next = !live;
    setLive(next);
    const s = st.current;
    const chipHost = {
      items: () => itemsRef.current,
      open: (meta: Parameters<typeof openAttachment>[0]) =>
        void openAttachment(meta).catch(() => setError("文件没能打开，请从附件区重试。")),
    };
    viewRef.current?.dispatch({
      effects: decoCompartment.current.reconfigure(next ? noteDecorations(chipHost, () => s.composing) : []),
    });
  };
  const picker = useRef<HTMLInputElement>(null);
  useEffect(() => {
    const el = picker.current;
    if (!el) return;
    const cancel = () => inner.current?.cancelFilePosition();
    el.addEventListener("cancel", cancel);
    return () => el.removeEventListener("cancel", cancel);
  }, []);
  const counter = noteCounterText(length);
  const over = length > NOTE_MAX_CHARS;
  const keepFocus = (e: React.MouseEvent) => e.preventDefault();
  return (
    <div className={"note-editor" + (focused ? " focused" : "")}>
      <div className="note-toolbar" role="toolbar" aria-label="备注格式">
        <button type="button" onMouseDown={keepFocus} onClick={() => prefix("## ")}>
          标题
        </button>
        <button type="button" onMouseDown={keepFocus} onClick={() => wrap("**")}>
          粗体
        </button>
        <button type="button" onMouseDown={keepFocus} onClick={() => wrap("*")}>
          斜体
        </button>
        <button type="button" onMouseDown={keepFocus} onClick={() => prefix("- ")}>
          列表
        </button>
        <button type="button" onMouseDown={keepFocus} onClick={() => prefix("- [ ] ")}>
          任务清单
        </button>
        <button type="button" onMouseDown={keepFocus} onClick={() => prefix("> ")}>
          引用
        </button>
        {owner && (
          <button
            type="button"
            title="在光标处插入文件，也可以直接拖入或粘贴"
            onMouseDown={keepFocus}
            onClick={() => {
              inner.current?.captureFilePosition();
              picker.current?.click();
            }}
          >
            插入文件
          </button>
        )}
        <button
          type="button"
          className="note-mode"
          aria-pressed={!live}
          aria-label={live ? "查看 Markdown 源码" : "切换实时渲染"}
          onMouseDown={keepFocus}
          onClick={toggleMode}
        >
          {live ? "源码" : "实时"}
        </button>
      </div>
      {owner && (
        <input
          ref={picker}
          type="file"
          multiple
          hidden
          data-testid="note-file-picker"
          onChange={(e) => {
            const files = [...(e.currentTarget.files ?? [])];
            e.currentTarget.value = "";
            if (files.length) void inner.current?.insertFiles(files);
          }}
        />
      )}
      <div className="note-editor-host" ref={host} style={{ minHeight }} />
      {busy > 0 && (
        <div className="note-editor-status" role="status">
          正在插入文件…
        </div>
      )}
      {error && (
        <div className="note-editor-error" role="alert">
          {error}
        </div>
      )}
      {counter && (
        <div className={"note-counter" + (over ? " over" : "")} data-testid="note-counter">
          {counter}
        </div>
      )}
    </div>
  );
}
