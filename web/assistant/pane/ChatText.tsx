// Model text as React elements: "-"/"*" items, `code`, **bold** and links whose address is
// http, https, mailto or tel. Everything else, HTML included, stays literal text.
import type { MouseEvent, ReactNode } from "react";
import { platform } from "../../shell/platform";

export type Span =
  | { kind: "text"; text: string }
  | { kind: "code"; text: string }
  | { kind: "bold"; text: string }
  | { kind: "link"; text: string; href: string };

export interface Line {
  item: boolean;
  spans: Span[];
}

const SAFE_SCHEMES = new Set(["http:", "https:", "mailto:", "tel:"]);

/** The address as the opener may take it, or null. */
export function safeHref(raw: string): string | null {
  const text = raw.trim();
  // control characters and spaces inside a scheme are how filters get fooled
  if (!text || /[\u0000-\u001f\u007f\s]/.test(text)) return null;
  let url: URL;
  try {
    url = new URL(text);
  } catch {
    return null;
  }
  return SAFE_SCHEMES.has(url.protocol) ? url.href : null;
}

const TOKEN = /`([^`\n]+)`|\*\*([^*\n]+?)\*\*|\[([^\]\n]+)\]\(([^)\s]+)\)/g;

export function parseSpans(line: string): Span[] {
  const out: Span[] = [];
  let pos = 0;
  const text = (t: string) => {
    if (!t) return;
    const last = out[out.length - 1];
    if (last?.kind === "text") last.text += t;
    else out.push({ kind: "text", text: t });
  };
  for (const m of line.matchAll(TOKEN)) {
    text(line.slice(pos, m.index));
    pos = m.index + m[0].length;
    if (m[1] !== undefined) out.push({ kind: "code", text: m[1] });
    else if (m[2] !== undefined) out.push({ kind: "bold", text: m[2] });
    else {
      const href = safeHref(m[4]);
      if (href) out.push({ kind: "link", text: m[3], href });
      else text(m[3]);
    }
  }
  text(line.slice(pos));
  return out;
}

export function parseChatText(text: string): Line[] {
  return text.split("\n").map((raw) => {
    const item = /^\s*[-*] /.exec(raw);
    return { item: !!item, spans: parseSpans(item ? raw.slice(item[0].length) : raw) };
  });
}

function open(e: MouseEvent, href: string) {
  e.preventDefault();
  void platform.openExternal(href).catch((err) => console.error("[chat] 链接没打开", err));
}

function spanNode(s: Span, key: number): ReactNode {
  if (s.kind === "code") return <code key={key}>{s.text}</code>;
  if (s.kind === "bold") return <strong key={key}>{s.text}</strong>;
  if (s.kind === "link")
    return (
      <a key={key} href={s.href} rel="noopener noreferrer" onClick={(e) => open(e, s.href)}>
        {s.text}
      </a>
    );
  return s.text;
}

export function ChatText({ text }: { text: string }) {
  return (
    <div className="chat-text">
      {parseChatText(text).map((line, i) =>
        line.item ? (
          <div key={i} className="chat-li">
            <span aria-hidden="true">·</span> {line.spans.map(spanNode)}
          </div>
        ) : (
          <div key={i} className="chat-line">
            {line.spans.length ? line.spans.map(spanNode) : "\u00a0"}
          </div>
        ),
      )}
    </div>
  );
}
