// One line of plain text from a markdown note, for the list row's meta line.

/** A link target without its scheme, cut to a short form. */
export function shortTarget(target: string): string {
  const bare = target.replace(/^[a-z][a-z0-9+.-]*:(\/\/)?/i, "");
  if (bare.length <= 28) return bare;
  const slash = bare.indexOf("/");
  const host = slash > 0 ? bare.slice(0, slash) : "";
  const parts = bare
    .slice(slash + 1)
    .split(/[/?#]/)
    .filter(Boolean);
  const last = parts[parts.length - 1] ?? "";
  if (!host || !last) return bare.slice(0, 28);
  const cut = last.length > 32 ? last.slice(0, 16) + "…" + last.slice(-15) : last;
  return host + "/…/" + cut;
}

/** Reads `[text](target)` from `at` (the "["), one level of parentheses in the target allowed. */
function readLink(line: string, at: number): { text: string; target: string; end: number } | null {
  let i = at + 1;
  let text = "";
  while (i < line.length && line[i] !== "]") {
    if (line[i] === "\\" && line[i + 1] === "]") {
      text += "]";
      i += 2;
      continue;
    }
    text += line[i++];
  }
  if (line[i] !== "]" || line[i + 1] !== "(") return null;
  i += 2;
  let depth = 0;
  let target = "";
  while (i < line.length) {
    const c = line[i];
    if (c === "(") {
      if (depth === 1) return null;
      depth++;
    } else if (c === ")") {
      if (depth === 0) break;
      depth--;
    }
    target += c;
    i++;
  }
  if (line[i] !== ")") return null;
  return { text, target, end: i + 1 };
}

function spans(line: string): string {
  let out = "";
  let i = 0;
  while (i < line.length) {
    const c = line[i];
    if (c === "[" || (c === "!" && line[i + 1] === "[")) {
      const link = readLink(line, c === "!" ? i + 1 : i);
      if (link) {
        if (link.target.startsWith("attach:")) {
          out += "[附件:" + link.text.replace(/^附件:/, "") + "](" + link.target + ")";
        } else {
          const short = shortTarget(link.target);
          out += link.text ? spans(link.text) + " (" + short + ")" : short;
        }
        i = link.end;
        continue;
      }
    }
    const pair = (mark: string) => {
      if (!line.startsWith(mark, i)) return null;
      const end = line.indexOf(mark, i + mark.length);
      return end > i + mark.length ? { inner: line.slice(i + mark.length, end), end: end + mark.length } : null;
    };
    const code = c === "`" ? pair("`") : null;
    if (code) {
      out += code.inner;
      i = code.end;
      continue;
    }
    const styled = pair("**") ?? pair("~~") ?? (c === "*" ? pair("*") : null);
    if (styled) {
      out += spans(styled.inner);
      i = styled.end;
      continue;
    }
    out += c;
    i++;
  }
  return out;
}

function plainLines(note: string): string[] {
  const lines = note.split(/\r?\n/);
  const out: string[] = [];
  const fenceAt = (from: number) => {
    for (let k = from; k < lines.length; k++) if (/^\s*```/.test(lines[k])) return k;
    return -1;
  };
  for (let i = 0; i < lines.length; i++) {
    const line = lines[i];
    if (/^\s*```/.test(line)) {
      const close = fenceAt(i + 1);
      if (close > 0) {
        out.push(...lines.slice(i, close + 1));
        i = close;
        continue;
      }
      // an unclosed fence: the rest are paragraphs, the opening line included
      out.push(...lines.slice(i).map(spans));
      break;
    }
    const t = line.trim();
    if (t.length > 1 && t.startsWith("|") && t.endsWith("|")) {
      if (/^[\s|:-]+$/.test(t)) continue;
      out.push(
        t
          .slice(1, -1)
          .split("|")
          .map((cell) => spans(cell.trim()))
          .join(" | "),
      );
      continue;
    }
    let m: RegExpExecArray | null;
    if ((m = /^\s*#{1,3} (.*)$/.exec(line))) out.push(spans(m[1]));
    else if ((m = /^\s*> ?(.*)$/.exec(line))) out.push(spans(m[1]));
    else if ((m = /^\s*[-*] (.*)$/.exec(line))) out.push(spans(m[1]));
    else if ((m = /^\s*(\d{1,3})[.)] (.*)$/.exec(line))) out.push(m[1] + ". " + spans(m[2]));
    else out.push(spans(line));
  }
  return out;
}

export function notePreview(note: string): string {
  if (!note || !note.trim()) return "";
  return plainLines(note)
    .join("\n")
    .replace(/\s*\n\s*/g, " ")
    .trim();
}
