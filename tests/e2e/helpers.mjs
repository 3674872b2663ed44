// Small helpers shared by the browser-mode tests.

/** Loads the page's shared services (the build's `app` script) into window.__app. */
export async function loadApp(page, appModule) {
  if (!appModule) throw new Error("the build has no app chunk");
  await page.evaluate(async (url) => {
    window.__app = await import(url);
  }, appModule);
}

/** Reads custom properties and computed styles of the root and body. */
export function readTokens(page, names) {
  return page.evaluate((names) => {
    const root = getComputedStyle(document.documentElement);
    const out = {};
    for (const n of names) out[n] = root.getPropertyValue(n).trim();
    out.bodyBackground = getComputedStyle(document.body).backgroundColor;
    out.bodyColor = getComputedStyle(document.body).color;
    return out;
  }, names);
}

/** Closes the first-use dialog by skipping through it, so the frame itself is seen. */
export async function skipOnboarding(page) {
  const dialog = page.getByRole("dialog", { name: "首次使用引导" });
  if (!(await dialog.count())) return;
  await page.getByRole("button", { name: "就叫这个" }).click();
  await page.getByRole("button", { name: "按不出来,先跳过" }).click();
  await page.getByRole("button", { name: "以后再说" }).click();
  await dialog.waitFor({ state: "detached" });
}
