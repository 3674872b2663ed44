// Target conversation: chat sessions listed, read, created, renamed, archived, deleted and restored.
import { manageMessageView, textWindow } from "../../../attachments/reading";
import { AUTO_TITLE_CHARS, PRIVATE_TITLE, type ChatSession } from "../../chat/types";
import { change, fail, pageOf, str, type Call, type ManageAnswer, type ManageReceipt } from "./kit";

const NOT_FOUND = "没找到那段会话";
const LISTING_CHARS = 96;
const MESSAGES_PER_PAGE = 8;

/** Whether a session's title gives away a private conversation. */
function titleIsPrivate(s: ChatSession): boolean {
  if (s.titlePrivate !== undefined) return s.titlePrivate;
  const first = s.messages.find((m) => m.role === "user");
  return !!first?.private && s.title === [...first.text].slice(0, AUTO_TITLE_CHARS).join("");
}

export async function conversationTarget(call: Call): Promise<ManageAnswer> {
  const { p, stores, seesPrivate } = call;
  const chat = stores.chat;
  if (!chat().hydrated) return fail("会话还没读完，请稍后再试");
  const titleOf = (s: ChatSession) => (!seesPrivate && titleIsPrivate(s) ? PRIVATE_TITLE : s.title);
  const summary = (s: ChatSession) => ({
    id: s.id,
    title: titleOf(s),
    ...(s.archived ? { archived: true } : {}),
    ...(s.deletedAt ? { deletedAt: s.deletedAt } : {}),
    ...(s.updatedAt ? { updatedAt: new Date(s.updatedAt).toISOString() } : {}),
  });
  const receipt = (action: string, s: ChatSession, extra: Partial<ManageReceipt> = {}): ManageReceipt => ({
    ok: true,
    kind: "conversation",
    action,
    title: titleOf(s),
    data: summary(s),
    ...extra,
  });
  const done = (r: ManageReceipt) => call.saved(r, "chat");
  const find = (id: string) => chat().sessions.find((s) => s.id === id);

  if (p.action === "create") {
    const title = str(p.title)?.trim();
    const id = chat().newSession(title ? { title, privateTitle: seesPrivate, activate: false } : { activate: false });
    return done(receipt("create", find(id)!, { undo: { kind: "conversation", id, op: "trash" } }));
  }

  const id = str(p.id);
  if (p.action === "query" && !id) {
    const list = chat().sessions.filter((s) => p.includeTrash === true || !s.deletedAt);
    const page = pageOf(list, p);
    return {
      ok: true,
      kind: "conversation",
      action: "query",
      title: "会话",
      data: { ...page, items: page.items.map(summary) },
      items: page.items.map((s) => ({
        id: s.id,
        title: titleOf(s) + (s.deletedAt ? "(最近删除)" : s.archived ? "(已归档)" : ""),
      })),
    };
  }
  const session = id ? find(id) : undefined;
  if (!session) return fail(NOT_FOUND);

  switch (p.action) {
    case "query": {
      if (session.deletedAt && p.includeTrash !== true) return fail(NOT_FOUND);
      const view = manageMessageView(session.messages, seesPrivate);
      const childId = str(p.childId);
      if (childId) {
        const message = view.find((m) => m.id === childId);
        if (!message) return fail("没找到该会话中的这条消息");
        const offset = typeof p.contentOffset === "number" ? p.contentOffset : 0;
        return receipt("query", session, {
          data: { id: message.id, role: message.role, ...textWindow(message.text, offset) },
        });
      }
      const page = pageOf(view, p, MESSAGES_PER_PAGE);
      return receipt("query", session, {
        data: {
          ...summary(session),
          messages: page.items.map((m) => ({ id: m.id, role: m.role, ...textWindow(m.text, 0, LISTING_CHARS) })),
          total: page.total,
          nextOffset: page.nextOffset,
        },
      });
    }
    case "delete":
      if (chat().busyIds.includes(session.id))
        return fail("当前会话正在执行操作，请在会话列表里归档或删除它；其它会话可以继续管理");
      if (session.deletedAt) return fail("那段会话已经在「最近删除」里了");
      chat().deleteSession(session.id, { silent: true });
      return done(
        receipt("delete", find(session.id)!, {
          notes: [{ tone: "info", text: "30 天内能在 设置 · 最近删除 里找回" }],
          undo: { kind: "conversation", id: session.id, op: "restore" },
        }),
      );
    case "restore":
      if (!session.deletedAt) return fail("那段会话没有被删除");
      chat().restoreSession(session.id, { activate: false });
      return done(
        receipt("restore", find(session.id)!, {
          notes: [{ tone: "good", text: "从「最近删除」放回会话列表了" }],
          undo: { kind: "conversation", id: session.id, op: "trash" },
        }),
      );
    case "update": {
      const title = str(p.title)?.trim();
      const archived = typeof p.archived === "boolean" ? p.archived : undefined;
      if (!title && archived === undefined) return fail("没有指定新的会话名称或归档状态");
      if (archived === true && chat().busyIds.includes(session.id))
        return fail("当前会话正在执行操作，请在会话列表里归档或删除它；其它会话可以继续管理");
      const before = { title: session.title, archived: !!session.archived };
      const shownBefore = titleOf(session);
      if (title && title !== session.title) chat().renameSession(session.id, title);
      if (archived !== undefined && archived !== before.archived) chat().archiveSession(session.id, archived);
      const after = find(session.id)!;
      const changes = [];
      if (after.title !== before.title) changes.push(change("名字", shownBefore, titleOf(after)));
      if (!!after.archived !== before.archived)
        changes.push(change("状态", before.archived ? "已归档" : "在列表里", after.archived ? "已归档" : "在列表里"));
      if (!changes.length) return fail("那段会话本来就是这样,这次没有改动");
      return done(
        receipt("update", after, {
          changes,
          undo: { kind: "conversation", id: session.id, op: "patch", patch: before },
        }),
      );
    }
  }
  return fail("会话支持读取消息、新建、改名、归档、软删除和恢复");
}
