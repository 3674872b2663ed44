// Small helpers shared by the browser-mode tests.

/** Loads the page's shared services (the main script's exports) into window.__app. */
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
