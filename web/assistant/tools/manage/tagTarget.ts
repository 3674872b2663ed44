// Target tag: the list tags, created, renamed and deleted through the planner's tag operations.
import { addListTag, allTags, deleteTag, itemsWithTag, renameTag } from "../../../planner/today/tags";
import { change, fail, pageOf, str, type Call, type ManageAnswer, type ManageReceipt } from "./kit";

const BAD_NAME = "标签名应为 1 到 80 个字";

const tagName = (v: unknown): string | undefined => {
  const t = str(v)?.trim();
  return t && [...t].length <= 80 ? t : undefined;
};

export async function tagTarget(call: Call): Promise<ManageAnswer> {
  const { p, stores } = call;
  if (!stores.prefs().prefsHydrated || !stores.schedule().hydrated) return fail("本机标签还没读完，请稍后再试");
  if (p.action === "query") {
    const page = pageOf(allTags(), p);
    return {
      ok: true,
      kind: "tag",
      action: "query",
      title: "标签",
      data: page,
      items: page.items.map((t) => ({ id: t, title: t })),
    };
  }
  if (!["create", "update", "delete"].includes(String(p.action))) return fail("标签支持查询、新建、改名和删除");
  const name = tagName(p.name);
  if (!name) return fail(BAD_NAME);
  const done = (r: ManageReceipt) => call.saved(r, "planner");
  try {
    if (p.action === "create") {
      if (allTags().includes(name)) return fail("已经有「" + name + "」这个标签了");
      addListTag(name);
      return done({
        ok: true,
        kind: "tag",
        action: "create",
        title: name,
        data: { name },
        undo: { kind: "tag", id: name, op: "remove" },
      });
    }
    if (p.action === "update") {
      const newName = tagName(p.newName);
      if (!newName) return fail(BAD_NAME);
      const renamed = renameTag(name, newName);
      return done({
        ok: true,
        kind: "tag",
        action: "update",
        title: renamed,
        data: { name: renamed },
        changes: [change("名字", name, renamed)],
        undo: { kind: "tag", id: renamed, op: "patch", patch: { name } },
      });
    }
    const owners = itemsWithTag(name);
    deleteTag(name);
    return done({
      ok: true,
      kind: "tag",
      action: "delete",
      title: name,
      data: { name, items: owners.length },
      notes: [{ tone: "info", text: owners.length ? owners.length + " 条都还在,只是不再带这个标签" : "没有条目带着它" }],
      undo: { kind: "tag", id: name, op: "restore", patch: { owners } },
    });
  } catch (e) {
    return fail(e instanceof Error ? e.message : String(e));
  }
}
