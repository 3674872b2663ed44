// Test helpers: the page's focus store as a fresh page would have it.
import { useFocus } from "./focusStore";

/** The page's focus store as new: empty, unhydrated, without the main window's hooks. */
export function freshFocus(): void {
  useFocus.setState(useFocus.getInitialState(), true);
  const s = useFocus.getState();
  s.setAutoNextCheck(null);
  s.setToastPort(null);
  s.setEndHook(null);
}
