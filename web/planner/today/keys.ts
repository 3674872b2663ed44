import type { KeyboardEvent as ReactKeyboardEvent } from "react";

/** An input method is composing (key code 229 counts as composing). */
export function isComposing(e: ReactKeyboardEvent): boolean {
  return e.nativeEvent.isComposing || e.keyCode === 229;
}

/** A dialog is open: window-level keys step back. */
export function modalOpen(doc: Document = document): boolean {
  return !!doc.querySelector('[data-modal], [role="dialog"]');
}
