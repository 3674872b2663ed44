import { resolveWindowKind, type WindowKind } from "./windows";

export { resolveWindowKind };

/** Resolves the window kind from the hash and writes it to the root element's data-window. */
export function markWindowKind(doc: Document = document, hash: string = location.hash): WindowKind {
  const kind = resolveWindowKind(hash);
  doc.documentElement.dataset.window = kind;
  const mount = doc.getElementById("root");
  if (mount) mount.dataset.window = kind;
  return kind;
}
