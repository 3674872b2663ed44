// The "检查更新" row of the About section: the last check and a check on demand.
import type { UpdateCheck } from "../shell/platformTypes";
import { SettingsRow } from "../data/settings/rows";
import { Button } from "../ui/controls";
import { classifyUpdateCheck, lastCheckLine, updateCheckHooks, useUpdateOffer, type UpdateToast } from "./offer";

export const CHECK_UNAVAILABLE_TOAST = "这会儿没连上更新服务器 —— 稍后再点一次,开着的时候它也会自己再查";
export const CHECK_LATEST_TOAST = "已是最新版本";
export const checkFoundToast = (version: string) => "有新版本 " + version + " —— 窗口顶上那条横幅里可以更新";

/** A check the user asked for: a set-aside offer of the same version comes back; a toast says how it went. */
export async function checkUpdateNow(check: () => Promise<UpdateCheck>, toast: UpdateToast, now = Date.now) {
  let result: UpdateCheck;
  try {
    result = await check();
  } catch {
    result = "unavailable";
  }
  const kind = classifyUpdateCheck(result, now(), updateCheckHooks({ asked: true }, toast));
  if (kind === "failed") toast(CHECK_UNAVAILABLE_TOAST, "bell");
  else if (kind === "latest") toast(CHECK_LATEST_TOAST, "check");
  else if (typeof result !== "string") toast(checkFoundToast(result.version), "bell");
  return kind;
}

export function AboutUpdateRow({ check, toast }: { check: () => Promise<UpdateCheck>; toast: UpdateToast }) {
  const last = useUpdateOffer((s) => s.lastCheck);
  return (
    <SettingsRow title="检查更新" desc={"每 6 小时自动检查。" + lastCheckLine(last)}>
      <Button v="o" onClick={() => void checkUpdateNow(check, toast)}>
        检查
      </Button>
    </SettingsRow>
  );
}
