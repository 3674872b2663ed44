import { cleanup, render } from "@testing-library/react";
import { afterEach, describe, expect, it } from "vitest";
import { ChatText, safeHref } from "./ChatText";

afterEach(cleanup);

const view = (text: string) => render(<ChatText text={text} />).container;

describe("model text is shown safely", () => {
  it.each([
    ["a script tag", "<script>window.pwned=1</script>", "<script>window.pwned=1</script>"],
    ["an image with onerror", '<img src=x onerror="window.pwned=1">', '<img src=x onerror="window.pwned=1">'],
    ["an inline handler", '<b onclick="x()">粗</b>', '<b onclick="x()">粗</b>'],
    ["a javascript: link", "[点我](javascript:window.pwned=1)", "点我"],
    ["a mixed-case scheme", "[点我](JaVaScRiPt:void%20window.pwned)", "点我"],
    ["a data: link", "[点我](data:text/html,<script>1</script>)", "点我"],
    ["a file: link", "[看](file:///etc/passwd)", "看"],
  ])("%s stays text", (_, text, shown) => {
    const box = view(text);
    expect(box.querySelector("script, img, a, b, iframe")).toBeNull();
    expect(box.textContent).toBe(shown);
    expect((window as unknown as { pwned?: number }).pwned).toBeUndefined();
  });

  it.each([
    ["[官网](https://example.com/a?b=1)", "https://example.com/a?b=1"],
    ["[写信](mailto:someone@example.com)", "mailto:someone@example.com"],
    ["[打电话](tel:+861234)", "tel:+861234"],
    ["[旧站](http://example.com)", "http://example.com/"],
  ])("%s is a link", (text, href) => {
    const a = view(text).querySelector("a")!;
    expect(a.getAttribute("href")).toBe(href);
    expect(a.getAttribute("rel")).toContain("noopener");
  });

  it.each([
    ["https://ok.example", "https://ok.example/"],
    [" java\tscript:alert(1)", null],
    ["javascript\u0000:alert(1)", null],
    ["vbscript:msgbox", null],
    ["not a url", null],
  ])("safeHref(%j)", (raw, href) => {
    expect(safeHref(raw)).toBe(href);
  });

  it("items, code and bold become elements; nothing else is read", () => {
    const box = view("- 第一项 **重点**\n* 第二项 `code`\n# 不是标题\n-不是列表");
    const items = box.querySelectorAll(".chat-li");
    expect(items).toHaveLength(2);
    expect(items[0].textContent).toBe("· 第一项 重点");
    expect(items[0].querySelector("strong")!.textContent).toBe("重点");
    expect(items[1].querySelector("code")!.textContent).toBe("code");
    expect(box.querySelector("h1")).toBeNull();
    expect(box.textContent).toContain("# 不是标题");
    expect(box.textContent).toContain("-不是列表");
  });
});
