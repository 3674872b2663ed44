// Shared setup for unit tests: a fresh local storage per test file.
import { afterEach } from "vitest";

afterEach(() => {
  try {
    localStorage.clear();
    sessionStorage.clear();
  } catch {
    /* storage not available in this environment */
  }
});
