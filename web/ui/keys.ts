// The submit key of every text field: Enter without Shift, never while an input method composes.

/** A native or React keyboard event, or the fields of one. */
export interface KeyLike {
  key: string;
  shiftKey: boolean;
  keyCode?: number;
  isComposing?: boolean;
  nativeEvent?: { isComposing?: boolean };
}

/** An input method is composing (key code 229 counts as composing). */
export function isComposingKey(e: KeyLike): boolean {
  return !!e.isComposing || !!e.nativeEvent?.isComposing || e.keyCode === 229;
}

export function isSubmitKey(e: KeyLike): boolean {
  return e.key === "Enter" && !e.shiftKey && !isComposingKey(e);
}
