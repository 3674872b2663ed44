// Test helpers: the page's focus store as a fresh page would have it.
import { useFocus } from "./focusStore";
import { focusDefaults, recordedToasts, setFocusPorts } from "./ports";

/** The page's focus store as new: empty, unhydrated, without the main window's hooks. */
export function freshFocus(): void {
  useFocus.setState(useFocus.getInitialState(), true);
  const s = useFocus.getState();
  s.setAutoNextCheck(null);
  s.setToastPort(null);
  s.setEndHook(null);
}

/** The focus ports back to the in-page defaults: a fresh memory repository, no recorded toasts. */
export function freshFocusPorts(): void {
  recordedToasts.length = 0;
  setFocusPorts(focusDefaults());
}
