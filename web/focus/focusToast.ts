// The focus-finished toast from the main window's side, and the hooks the main window sets on
// the focus store. One finished pomodoro gives one toast: whoever claims its planned end first
// (the shell's timer or this window) shows it.
import { focusPorts } from "./ports";
import { focusEndText, type FocusRecord } from "./focusRules";
import { setFocusAutoNextCheck, setFocusEndHook, setFocusToastPort } from "./focusStore";

export const FOCUS_TOAST_TITLE = "这一段跑完了";
export const FOCUS_TOAST_BODY = "要不要歇一会儿";

export async function notifyFocusDone(record: FocusRecord): Promise<boolean> {
  if (record.endedBy !== "done") return false;
  const atMs = Date.parse(record.endAt);
  if (!Number.isFinite(atMs)) return false;
  const { platform } = focusPorts();
  if (!(await platform.claimFocusToast(atMs))) return false;
  await platform.notifyReminder({
    id: "focus:" + record.id,
    kind: "focus",
    title: focusEndText(record),
    body: FOCUS_TOAST_BODY,
    intrusive: false,
  });
  return true;
}

/**
 * The main window's hooks on the focus store: the toast port, the end hook and auto-next from
 * the preference. Returns their removal.
 */
export function installFocusMainWiring(autoNextOn: () => boolean): () => void {
  const { platform } = focusPorts();
  setFocusAutoNextCheck(autoNextOn);
  setFocusToastPort({
    scheduleFocusDoneToast: (at) => platform.scheduleFocusToast({ at, title: FOCUS_TOAST_TITLE, body: FOCUS_TOAST_BODY }),
    cancelFocusDoneToast: () => platform.cancelFocusToast(),
  });
  setFocusEndHook((record) => void notifyFocusDone(record).catch(() => {}));
  return () => {
    setFocusAutoNextCheck(null);
    setFocusToastPort(null);
    setFocusEndHook(null);
  };
}
