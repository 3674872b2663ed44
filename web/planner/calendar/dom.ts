// Looking up elements by item id: ids carry ":" and other selector characters ("repeat:s:1").
const escapeId = (id: string) =>
  typeof CSS !== "undefined" && typeof CSS.escape === "function"
    ? CSS.escape(id)
    : id.replace(/[\0-\x1f\x7f"\\]/g, (c) =>
        c === '"' || c === "\\" ? "\\" + c : "\\" + c.charCodeAt(0).toString(16) + " ",
      );

/** A quoted attribute selector matching exactly this id. */
export function byIdAttr(attr: string, id: string): string {
  return "[" + attr + '="' + escapeId(id) + '"]';
}

export function findByIdAttr(root: ParentNode, attr: string, id: string): HTMLElement | null {
  return root.querySelector<HTMLElement>(byIdAttr(attr, id));
}
