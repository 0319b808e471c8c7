// The splash page: checks that the service answers, then hands the window to
// its web application. Any HTTP answer counts; only a network failure or the
// time limit keeps the page here. Its texts come in the person's language
// as data attributes of the status line, filled in by the program that
// serves the page; the status line is a live region, so a screen reader says
// each new text.
(() => {
  'use strict';

  const HEALTH_TIMEOUT_MS = 10000;

  const shell = window.__OMBRIX_DESKTOP__;
  const status = document.getElementById('status');
  const { connecting: CONNECTING, notAnswering: NOT_ANSWERING, offline: OFFLINE, outsideApp: OUTSIDE_APP } =
    status.dataset;
  const retry = document.getElementById('retry');
  // Keeps a retry click and an `online` event from starting two attempts.
  let trying = false;

  async function connect() {
    if (trying || !shell) return;
    trying = true;
    retry.hidden = true;
    status.textContent = CONNECTING;

    const abort = new AbortController();
    const timer = setTimeout(() => abort.abort(), HEALTH_TIMEOUT_MS);
    try {
      // no-cors: an opaque answer is enough, whatever its status.
      await fetch(shell.origin + '/api/health', { mode: 'no-cors', cache: 'no-store', signal: abort.signal });
    } catch {
      clearTimeout(timer);
      status.textContent = navigator.onLine ? NOT_ANSWERING : OFFLINE;
      retry.hidden = false;
      trying = false;
      return;
    }
    clearTimeout(timer);
    // A replacement, so that the splash page leaves no history entry; `trying`
    // stays set while the window moves on.
    location.replace(shell.origin + '/app');
  }

  retry.addEventListener('click', connect);
  window.addEventListener('online', connect);

  if (shell) {
    connect();
  } else {
    status.textContent = OUTSIDE_APP;
  }
})();
