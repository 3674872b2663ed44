// Target attachment: the files on an event or to-do, listed, read, written and deleted. Nothing
// the model writes is ever opened: a written file only lands in the owner's attachment list.
import type { AttachmentMeta, AttachmentOwner } from "../../../attachments/meta";
import { DEFAULT_MIME } from "../../../attachments/meta";
import { attachmentPublicView, fileFromContent, readAttachmentContent } from "../../../attachments/reading";
import { privateIds } from "../../repo/privacyScope";
import { change, fail, STOPPED, str, type Call, type ManageAnswer, type ManageReceipt } from "./kit";

const OWNER_GONE = "没找到那一条,这次没有动附件";
const NO_CHILD = "没找到该条目上的附件";
// Blank, a path, a control character, or a directory name.
const BAD_NAME = /[/\\\u0000-\u001f\u007f]/;

export async function attachmentTarget(call: Call): Promise<ManageAnswer> {
  const { p, stores, seesPrivate, signal } = call;
  if (signal?.aborted) return fail(STOPPED);
  const kind = p.kind;
  const ownerId = str(p.id);
  if ((kind !== "event" && kind !== "todo") || !ownerId) return fail("请指定附件所属的日程或待办");
  const owner: AttachmentOwner = { kind, id: ownerId };
  const store = stores.attachments;
  if (!store().hydrated) await stores.loadAttachments();
  if (!store().hydrated) return fail("本机附件还没读完，请稍后再试");

  const ownerOk = () => {
    if (signal?.aborted) return false;
    const s = stores.schedule();
    if (!s.hydrated) return false;
    if (!seesPrivate && privateIds(s).has(ownerId)) return false;
    if (kind === "event") return s.events.some((e) => e.id === ownerId);
    if (s.todos.some((t) => t.id === ownerId)) return true;
    return p.action === "query" && p.includeTrash === true && s.trash.some((t) => t.id === ownerId);
  };
  if (!ownerOk()) return fail(OWNER_GONE);
  const mine = () => store().listFor(owner);
  const childId = str(p.childId);
  const child = (): AttachmentMeta | undefined => (childId ? mine().find((m) => m.id === childId) : undefined);

  if (p.action === "query" && !childId) {
    const list = mine().map(attachmentPublicView);
    return {
      ok: true,
      kind: "attachment",
      action: "query",
      title: "已有附件",
      data: list,
      items: list.map((m) => ({ id: m.id, title: m.name })),
    };
  }

  if (p.action === "create" || p.action === "update") {
    if (p.action === "create" && childId) return fail("新增附件只需所属条目 id，修改已有附件请用 update");
    const old = p.action === "update" ? child() : undefined;
    if (p.action === "update" && !old) return fail(NO_CHILD);
    const name = str(p.name) ?? old?.name;
    const content = str(p.content);
    if (p.action === "create" && (name === undefined || content === undefined))
      return fail("新增附件需要文件名 name 和文件内容 content");
    if (name !== undefined && (!name.trim() || BAD_NAME.test(name) || name === "." || name === ".."))
      return fail("请使用文件名，不能包含路径");
    const encoding = p.encoding === "base64" ? "base64" : "utf8";
    const mime = str(p.mime) ?? old?.mime ?? (encoding === "base64" ? DEFAULT_MIME : "text/plain");
    let file = undefined;
    if (content !== undefined) {
      file = fileFromContent(name!, mime, content, encoding);
      if (!file) return fail("文件内容不是有效的 Base64");
    }
    const answer = old
      ? await store().update(old.id, { name, mime, ...(file ? { file } : {}) }, ownerOk)
      : await store().add(owner, file!, ownerOk);
    if (!answer.ok) return fail(answer.reason);
    const meta = attachmentPublicView(answer.meta);
    const receipt: ManageReceipt = {
      ok: true,
      kind: "attachment",
      action: p.action,
      title: meta.name,
      data: meta,
      changes: [change("附件", old?.name ?? "(没有)", meta.name + "（" + meta.bytes + " 字节）")],
      notes: [{ tone: "info", text: old ? "可在底部提示里撤销" : "可在条目详情里移除此附件" }],
    };
    return call.saved(receipt, "attachments", "schedule");
  }

  const meta = child();
  if (!meta) return fail(NO_CHILD);

  if (p.action === "query") {
    const bytes = await store().read(meta.id);
    if (!ownerOk() || !child()) return fail("附件已改变，请重新查询");
    if (!bytes) return fail("附件文件无法读取");
    const encoding = p.encoding === "utf8" || p.encoding === "base64" ? p.encoding : undefined;
    const offset = typeof p.contentOffset === "number" ? p.contentOffset : 0;
    const window = readAttachmentContent(bytes, meta.mime, encoding, offset);
    if (!window) return fail("这个文件不能按 UTF-8 读取，可使用 base64");
    return {
      ok: true,
      kind: "attachment",
      action: "query",
      title: meta.name,
      data: { ...attachmentPublicView(meta), ...window },
    };
  }

  if (p.action === "delete") {
    await store().remove(meta.id);
    return call.saved(
      {
        ok: true,
        kind: "attachment",
        action: "delete",
        title: meta.name,
        data: attachmentPublicView(meta),
        notes: [{ tone: "info", text: "几秒内在底部提示里能撤销;过了就找不回来了" }],
      },
      "attachments",
    );
  }
  return fail("附件支持读取、新增、修改和删除");
}
