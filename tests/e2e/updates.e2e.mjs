// The update banner in the real browser at the desk and phone widths, in both themes.
import assert from "node:assert/strict";
import { harnessUrl, screen } from "./plannerHarness.mjs";

const DESK = { width: 1280, height: 720 };
const PHONE = { width: 390, height: 760 };

async function open(context, viewport, seed, banner = true) {
  const page = await context.newPage();
  await page.setViewportSize(viewport);
  const errors = [];
  page.on("pageerror", (err) => errors.push(String(err)));
  await page.goto(await harnessUrl("updates-harness"));
  await page.waitForFunction(() => !!window.__harness);
  await page.evaluate((seed) => window.__harness.mount(seed), seed);
  if (banner) await page.getByTestId("update-banner").waitFor();
  page.errors = errors;
  return page;
}

/** Every part of the banner lies inside the window, and no two controls overlap. */
async function layoutFaults(page) {
  return page.evaluate(() => {
    const banner = document.querySelector('[data-testid="update-banner"]');
    const parts = [banner.querySelector(".update-banner-version"), ...banner.querySelectorAll("button")];
    const boxes = parts.map((e) => e.getBoundingClientRect());
    const faults = [];
    boxes.forEach((b, i) => {
      if (b.left < 0 || b.right > innerWidth || b.top < 0) faults.push("outside: " + parts[i].textContent);
      boxes.forEach((c, j) => {
        if (j > i && b.left < c.right && c.left < b.right && b.top < c.bottom && c.top < b.bottom)
          faults.push("overlap: " + parts[i].textContent + " / " + parts[j].textContent);
      });
    });
    if (banner.scrollWidth > banner.clientWidth) faults.push("the banner scrolls sideways");
    return faults;
  });
}

export const tests = [];

for (const [size, viewport] of [
  ["desk", DESK],
  ["phone", PHONE],
]) {
  for (const theme of ["light", "dark"]) {
    tests.push({
      name: `the banner at the ${size} width (${theme}): every text in place; 下次再说 and 关掉 set it aside`,
      async run({ context }) {
        const page = await open(context, viewport, { version: "0.3.16", theme });
        const banner = page.getByTestId("update-banner");
        assert.equal(await banner.textContent(), "0.3.16 可以更新了下载后重启生效下载并重启装上下次再说");
        assert.equal(await banner.getByTitle("关掉").count(), 1);
        assert.deepEqual(await layoutFaults(page), []);
        await screen(page, `update-banner-${size}-${theme}`);
        await banner.getByRole("button", { name: "下次再说" }).click();
        await banner.waitFor({ state: "detached" });
        assert.deepEqual(page.errors, []);
      },
    });
  }
}

tests.push({
  name: "a failed installation from the banner shows its toast and leaves the banner for another try",
  async run({ context }) {
    const page = await open(context, DESK, { version: "0.3.16", failWith: "Download request failed with status: 500" });
    const install = page.getByRole("button", { name: "下载并重启装上" });
    await install.click();
    await page.locator('[data-toaster="1"]').getByText("更新没装上,稍后重试").waitFor();
    await install.click();
    await page.waitForFunction(() => window.__harness.state.installs === 2);
    await page.getByRole("button", { name: "关掉" }).click();
    await page.getByTestId("update-banner").waitFor({ state: "detached" });
    assert.deepEqual(page.errors, []);
  },
});

tests.push({
  name: "the About row checks on demand: its toast and last-check line for each answer; a found version brings the banner",
  async run({ context }) {
    const page = await open(
      context,
      { width: 1000, height: 600 },
      { version: "0.3.16", checks: ["unavailable", "latest", "found"] },
      false,
    );
    const row = page.locator(".srow", { hasText: "检查更新" });
    const toaster = page.locator('[data-toaster="1"]');
    assert.equal(await row.locator(".srow-desc").textContent(), "每 6 小时自动检查。");
    const steps = [
      [
        "这会儿没连上更新服务器 —— 稍后再点一次,开着的时候它也会自己再查",
        /^每 6 小时自动检查。 上次 \d\d:\d\d 没连上,稍后会自己再查。$/,
      ],
      ["已是最新版本", /^每 6 小时自动检查。 上次 \d\d:\d\d 查过,已是最新。$/],
      ["有新版本 0.3.16 —— 窗口顶上那条横幅里可以更新", /^每 6 小时自动检查。 上次 \d\d:\d\d 查到了新版本 0.3.16。$/],
    ];
    for (const [toast, line] of steps) {
      await row.getByRole("button", { name: "检查" }).click();
      await toaster.getByText(toast).waitFor();
      assert.match(await row.locator(".srow-desc").textContent(), line);
    }
    await page.getByTestId("update-banner").waitFor();
    await screen(page, "update-about-row");
    assert.deepEqual(page.errors, []);
  },
});
