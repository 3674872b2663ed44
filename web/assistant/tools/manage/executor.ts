// The manage executor: checks shared by every target, dispatch, saving after a change, and
// the data the model reads stripped of sources and activity.
import { attachmentTarget } from "./attachmentTarget";
import { conversationTarget } from "./conversationTarget";
import { focusTarget } from "./focusTarget";
import { goalTarget } from "./goalTarget";
import { itemTarget } from "./itemTarget";
import {
  fail,
  PERSIST_FAILED,
  STOPPED,
  stripData,
  type Call,
  type ManageAnswer,
  type ManageReceipt,
  type ManageStores,
  type Params,
  type SaveName,
} from "./kit";
import { settingsTarget } from "./settingsTarget";
import { tagTarget } from "./tagTarget";

const TARGETS: Record<string, (call: Call) => Promise<ManageAnswer>> = {
  item: itemTarget,
  subtask: itemTarget,
  goal: goalTarget,
  habit: goalTarget,
  tag: tagTarget,
  settings: settingsTarget,
  reminderRules: settingsTarget,
  focus: focusTarget,
  conversation: conversationTarget,
  attachment: attachmentTarget,
};

function errorRecord(e: unknown) {
  const err = e instanceof Error ? e : new Error(String(e));
  return { name: err.name, message: err.message, stack: err.stack };
}

export type ExecuteManage = (
  params: Params,
  signal: AbortSignal | undefined,
  options: { seesPrivate: boolean },
) => Promise<ManageAnswer>;

export function createManageExecutor(stores: ManageStores): ExecuteManage {
  return async (params, signal, { seesPrivate }) => {
    if (signal?.aborted) return fail(STOPPED);
    if (typeof params.title === "string" && !params.title.trim()) return fail("名称不能为空，这次没有修改");
    const target = TARGETS[String(params.target)];
    if (!target) return fail("不支持这类对象，这次没有修改");
    const call: Call = {
      p: params,
      stores,
      seesPrivate,
      signal,
      async saved(answer: ManageReceipt, ...names: SaveName[]) {
        try {
          for (const name of new Set(names)) await stores.save[name]();
        } catch (e) {
          try {
            stores.logFailure("manage:persist", errorRecord(e));
          } catch {
            /* the log never hides the answer */
          }
          return fail(PERSIST_FAILED);
        }
        return answer;
      },
    };
    const answer = await target(call);
    return answer.ok ? { ...answer, data: stripData(answer.data) } : answer;
  };
}
