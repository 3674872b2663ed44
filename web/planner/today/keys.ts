export { isComposingKey as isComposing } from "../../ui/keys";

/** A dialog is open: window-level keys step back. */
export function modalOpen(doc: Document = document): boolean {
  return !!doc.querySelector('[data-modal], [role="dialog"]');
}
