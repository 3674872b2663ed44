// Runs before the body is parsed: names the window on the root element (the rule of
// shell/windows.ts) so the static desk in index.html shows in the main window only, and marks the
// first frame the main window draws, which start-up measurements read.
(function () {
  var hash = location.hash;
  var kind = hash.indexOf("#/focus-mini") === 0 ? "focus" : hash.indexOf("#/mini") === 0 ? "mini" : "main";
  document.documentElement.dataset.window = kind;
  if (kind !== "main") return;
  requestAnimationFrame(function () {
    requestAnimationFrame(function () {
      performance.mark("nysk:first-frame");
    });
  });
})();
