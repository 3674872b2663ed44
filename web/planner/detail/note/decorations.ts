// Live rendering of the note's markdown: marks hidden off the caret's lines, headings, lists, task
// boxes and attachment chips as atomic widgets.
import { syntaxTree } from "@codemirror/language";
import { RangeSetBuilder, StateEffect, type Range } from "@codemirror/state";
import { Decoration, EditorView, ViewPlugin, WidgetType, type DecorationSet, type ViewUpdate } from "@codemirror/view";
import { formatBytes, type AttachmentMeta } from "../../../attachments";
import { chipViewOf, parseAttachmentLink } from "./links";

/** Forces a rebuild (the attachment list changed). */
export const refreshChips = StateEffect.define<null>();

export interface ChipHost {
  items(): readonly AttachmentMeta[];
  open(meta: AttachmentMeta): void;
}

class TaskBox extends WidgetType {
  constructor(
    readonly checked: boolean,
    readonly at: number,
  ) {
    super();
  }
  eq(o: TaskBox) {
    return o.checked === this.checked && o.at === this.at;
  }
  toDOM(view: EditorView) {
    const box = document.createElement("input");
    box.type = "checkbox";
    box.className = "note-task-check";
    box.checked = this.checked;
    box.setAttribute("aria-label", this.checked ? "标记为未完成" : "标记为完成");
    box.addEventListener("mousedown", (e) => e.preventDefault());
    box.addEventListener("change", () => {
      view.dispatch({
        changes: { from: this.at, to: this.at + 1, insert: box.checked ? "x" : " " },
        userEvent: "input",
      });
    });
    return box;
  }
  ignoreEvent() {
    return true;
  }
}

class FileChip extends WidgetType {
  constructor(
    readonly id: string,
    readonly name: string,
    readonly meta: AttachmentMeta | undefined,
    readonly host: ChipHost,
  ) {
    super();
  }
  eq(o: FileChip) {
    return o.id === this.id && o.name === this.name && o.meta === this.meta;
  }
  toDOM() {
    const b = document.createElement("button");
    b.type = "button";
    b.className = "note-file-chip" + (this.meta ? "" : " missing");
    b.dataset.md = "attach";
    const label = this.meta ? "打开 " + this.name : this.name + "（附件已移除）";
    b.title = label;
    b.setAttribute("aria-label", label);
    b.textContent = "↗ " + this.name + " " + (this.meta ? formatBytes(this.meta.bytes) : "已移除");
    b.disabled = !this.meta;
    b.addEventListener("mousedown", (e) => e.preventDefault());
    const meta = this.meta;
    if (meta) b.addEventListener("click", () => this.host.open(meta));
    return b;
  }
  ignoreEvent() {
    return true;
  }
}

class Bullet extends WidgetType {
  eq() {
    return true;
  }
  toDOM() {
    const s = document.createElement("span");
    s.className = "note-bullet";
    s.textContent = "•";
    return s;
  }
}

const mark = Decoration.mark({ class: "note-mark" });
const hidden = Decoration.replace({});
const INLINE: Record<string, string> = {
  StrongEmphasis: "note-strong",
  Emphasis: "note-em",
  Strikethrough: "note-strike",
  InlineCode: "note-code",
};
const HIDDEN_MARKS = new Set(["HeaderMark", "EmphasisMark", "StrikethroughMark", "CodeMark", "QuoteMark"]);
const TASK = /^[ \t]{1,4}\[([ xX])\](?=[ \t])/;

function activeLines(view: EditorView): Set<number> {
  const out = new Set<number>();
  if (!view.hasFocus) return out;
  const doc = view.state.doc;
  for (const r of view.state.selection.ranges) {
    for (let n = doc.lineAt(r.from).number; n <= doc.lineAt(r.to).number; n++) out.add(n);
  }
  return out;
}

function build(
  view: EditorView,
  host: ChipHost,
  composing: () => boolean,
): { decorations: DecorationSet; atomic: DecorationSet } {
  const { state } = view;
  const doc = state.doc;
  const active = activeLines(view);
  const isActive = (pos: number) => active.has(doc.lineAt(pos).number);
  const ranges: Range<Decoration>[] = [];
  const atomic: Range<Decoration>[] = [];
  const lineClass = (pos: number, cls: string, attrs?: Record<string, string>) =>
    ranges.push(Decoration.line({ class: cls, attributes: attrs }).range(doc.lineAt(pos).from));
  const items = host.items();
  for (const { from, to } of view.visibleRanges) {
    syntaxTree(state).iterate({
      from,
      to,
      enter(node) {
        const name = node.name;
        const heading = /^(ATXHeading|SetextHeading)(\d)$/.exec(name);
        if (heading) {
          const n = Number(heading[2]);
          for (let p = node.from; p <= node.to;) {
            const line = doc.lineAt(p);
            lineClass(line.from, "note-heading note-heading-" + n, {
              role: "heading",
              "aria-level": String(Math.min(n + 3, 6)),
            });
            p = line.to + 1;
          }
          return;
        }
        if (INLINE[name]) {
          ranges.push(Decoration.mark({ class: INLINE[name] }).range(node.from, node.to));
          return;
        }
        if (name === "FencedCode" || name === "CodeBlock" || name === "Table") {
          const cls = name === "Table" ? "note-table-line" : "note-code-line";
          for (let p = node.from; p <= node.to;) {
            const line = doc.lineAt(p);
            lineClass(line.from, cls);
            p = line.to + 1;
          }
          return name === "Table" ? undefined : false;
        }
        if (name === "Blockquote") {
          for (let p = node.from; p <= node.to;) {
            const line = doc.lineAt(p);
            lineClass(line.from, "note-quote");
            p = line.to + 1;
          }
          return;
        }
        if (name === "Link") {
          const text = doc.sliceString(node.from, node.to);
          const link = parseAttachmentLink(text);
          if (link) {
            const chip = chipViewOf(link, items);
            const deco = Decoration.replace({ widget: new FileChip(link.id, chip.name, chip.meta, host) });
            ranges.push(deco.range(node.from, node.to));
            atomic.push(deco.range(node.from, node.to));
            return false;
          }
          ranges.push(Decoration.mark({ class: "note-link" }).range(node.from, node.to));
          return;
        }
        if (name === "LinkMark" || name === "URL") {
          if (node.to > node.from) ranges.push(mark.range(node.from, node.to));
          return;
        }
        if (name === "ListMark") {
          const line = doc.lineAt(node.from);
          const after = doc.sliceString(node.to, line.to);
          const task = TASK.exec(after);
          const onActive = isActive(node.from);
          if (task && !(onActive && composing())) {
            const boxStart = node.to + task[0].indexOf("[");
            const bullet = /^[-+*]$/.test(doc.sliceString(node.from, node.to));
            const from0 = bullet ? node.from : boxStart;
            const deco = Decoration.replace({ widget: new TaskBox(task[1] !== " ", boxStart + 1) });
            ranges.push(deco.range(from0, boxStart + 3));
            atomic.push(deco.range(from0, boxStart + 3));
            return;
          }
          if (!onActive && /^[-+*]$/.test(doc.sliceString(node.from, node.to)))
            ranges.push(Decoration.replace({ widget: new Bullet() }).range(node.from, node.to));
          else ranges.push(mark.range(node.from, node.to));
          return;
        }
        if (HIDDEN_MARKS.has(name)) {
          if (node.to <= node.from) return;
          if (isActive(node.from)) ranges.push(mark.range(node.from, node.to));
          else {
            // A heading's mark takes the blank after it along.
            const end = name === "HeaderMark" && doc.sliceString(node.to, node.to + 1) === " " ? node.to + 1 : node.to;
            ranges.push(hidden.range(node.from, end));
          }
        }
      },
    });
  }
  const sorted = (list: Range<Decoration>[]) => {
    const b = new RangeSetBuilder<Decoration>();
    list
      .sort((a, b2) => a.from - b2.from || a.value.startSide - b2.value.startSide)
      .forEach((r) => b.add(r.from, r.to, r.value));
    return b.finish();
  };
  return { decorations: sorted(ranges), atomic: sorted(atomic) };
}

/** The live-mode decorations of a note, rebuilt on every transaction. */
export function noteDecorations(host: ChipHost, composing: () => boolean) {
  return ViewPlugin.fromClass(
    class {
      decorations: DecorationSet;
      atomic: DecorationSet;
      constructor(view: EditorView) {
        ({ decorations: this.decorations, atomic: this.atomic } = build(view, host, composing));
      }
      update(u: ViewUpdate) {
        ({ decorations: this.decorations, atomic: this.atomic } = build(u.view, host, composing));
      }
    },
    {
      decorations: (v) => v.decorations,
      provide: (plugin) => EditorView.atomicRanges.of((view) => view.plugin(plugin)?.atomic ?? Decoration.none),
    },
  );
}
