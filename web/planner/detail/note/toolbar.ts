// The toolbar's edits: line prefixes toggled over the selected lines, and wrapping marks.
export type LinePrefix = "## " | "- " | "- [ ] " | "> ";

const LIST_MARK = /^([-+*]|\d+[.)])[ \t]+(\[[ xX]\][ \t]+)?/;

export interface LineEdit {
  from: number;
  to: number;
  insert: string;
}

/**
 * The edits that toggle `prefix` on every line touched by [start, end): when every line already has it,
 * they remove it; otherwise lines without it get it (replacing a list marker).
 */
export function togglePrefixEdits(doc: string, start: number, end: number, prefix: LinePrefix): LineEdit[] {
  const lines: { from: number; text: string }[] = [];
  let pos = 0;
  for (const text of doc.split("\n")) {
    lines.push({ from: pos, text });
    pos += text.length + 1;
  }
  const lineAt = (p: number) => {
    let i = 0;
    while (i + 1 < lines.length && lines[i + 1].from <= p) i++;
    return i;
  };
  const first = lineAt(start);
  const last = lineAt(Math.max(start, end - 1));
  const list = prefix === "- " || prefix === "- [ ] ";
  const wantsBox = prefix === "- [ ] ";
  const info = lines.slice(first, last + 1).map((l) => {
    const indent = /^[ \t]*/.exec(l.text)![0].length;
    const body = l.text.slice(indent);
    if (list) {
      const m = LIST_MARK.exec(body);
      return { at: l.from + indent, marker: m ? m[0].length : 0, done: !!m && !!m[2] === wantsBox };
    }
    return { at: l.from + indent, marker: body.startsWith(prefix) ? prefix.length : 0, done: body.startsWith(prefix) };
  });
  if (info.every((i) => i.done)) return info.map((i) => ({ from: i.at, to: i.at + i.marker, insert: "" }));
  return info.filter((i) => !i.done).map((i) => ({ from: i.at, to: i.at + (list ? i.marker : 0), insert: prefix }));
}

/** Applies edits (in document order) to a text. */
export function applyEdits(doc: string, edits: readonly LineEdit[]): string {
  let out = "";
  let at = 0;
  for (const e of edits) {
    out += doc.slice(at, e.from) + e.insert;
    at = e.to;
  }
  return out + doc.slice(at);
}
