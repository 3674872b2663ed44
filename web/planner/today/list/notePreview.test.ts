import { describe, expect, it } from "vitest";
import { notePreview, shortTarget } from "./notePreview";

describe("notePreview", () => {
  it.each([
    ["", ""],
    ["   \n  ", ""],
    ["第一行\n\n第二行", "第一行 第二行"],
    ["# 标题\n- 一\n* 二\n3) 三", "标题 一 二 3. 三"],
    ["> 引用 **粗** ~~删~~ *斜* `码`", "引用 粗 删 斜 码"],
    ["| a | b |\n|---|:-:|\n| c | d |", "a | b c | d"],
    ["```\n# 不是标题\n```", "``` # 不是标题 ```"],
    ["```\n- 没关上", "``` - 没关上"],
    ["[官网](https://example.com/a)", "官网 (example.com/a)"],
    ["![](https://example.com/p.png)", "example.com/p.png"],
    ["[附件:报告.pdf](attach:a1)", "[附件:报告.pdf](attach:a1)"],
    ["[报告.pdf](attach:a1)", "[附件:报告.pdf](attach:a1)"],
    ["[a\\]b](x.cn/(1))", "a]b (x.cn/(1))"],
    ["tab\there", "tab\there"],
  ])("%j", (note, want) => {
    expect(notePreview(note)).toBe(want);
  });

  it("a link with a long target shows the host, /…/ and the cut last path part", () => {
    const url = "https://docs.example.com/team/projects/2025/a-very-long-document-name-for-the-quarterly-review.html";
    expect(notePreview("[季度回顾](" + url + ")")).toBe(
      "季度回顾 (docs.example.com/…/a-very-long-docu…rly-review.html)",
    );
  });

  it.each([
    ["https://example.com", "example.com"],
    ["mailto:someone@example.com", "someone@example.com"],
    ["https://example.com/x/short-name", "example.com/x/short-name"],
    ["https://averyveryverylonghostnamewithoutpath.example", "averyveryverylonghostnamewit"],
  ])("shortTarget(%s)", (t, want) => {
    expect(shortTarget(t)).toBe(want);
  });
});
