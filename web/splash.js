// The splash page: checks that the service answers, then hands the window to
// its web application. Any HTTP answer counts; only a network failure or the
// time limit keeps the page here. Its texts come in the person's language
// as data attributes of the status line, filled in by the program that
// serves the page; the status line is a live region, so a screen reader says
// each new text.
//
// The page loads this script from its head, ahead of the stylesheet, so that
// the first health check is on its way while the rest of the page is still
// coming; whatever the script does to the page waits until it is parsed.
(() => {
  'use strict';

  const HEALTH_TIMEOUT_MS = 10000;

  const shell = window.__OMBRIX_DESKTOP__;
  // The status line and the retry button, once the page is parsed.
  const page = new Promise((resolve) => {
    if (document.readyState !== 'loading') {
      resolve();
    } else {
      document.addEventListener('DOMContentLoaded', () => resolve(), { once: true });
    }
  }).then(() => ({ status: document.getElementById('status'), retry: document.getElementById('retry') }));
  // Keeps a retry click and an `online` event from starting two attempts.
  let trying = false;

  async function connect() {
    if (trying || !shell) return;
    trying = true;

    const abort = new AbortController();
    const timer = setTimeout(() => abort.abort(), HEALTH_TIMEOUT_MS);
    // no-cors: an opaque answer is enough, whatever its status.
    const answered = fetch(shell.origin + '/api/health', { mode: 'no-cors', cache: 'no-store', signal: abort.signal })
      .then(() => true, () => false);
    page.then(({ status, retry }) => {
      retry.hidden = true;
      status.textContent = status.dataset.connecting;
    });
    const ok = await answered;
    clearTimeout(timer);
    if (ok) {
      // A replacement, so that the splash page leaves no history entry;
      // `trying` stays set while the window moves on.
      location.replace(shell.origin + '/app');
      return;
    }
    const { status, retry } = await page;
    status.textContent = navigator.onLine ? status.dataset.notAnswering : status.dataset.offline;
    retry.hidden = false;
    trying = false;
  }

  window.addEventListener('online', connect);
  if (shell) connect();

  page.then(({ status, retry }) => {
    retry.addEventListener('click', connect);
    if (!shell) status.textContent = status.dataset.outsideApp;
  });
})();
