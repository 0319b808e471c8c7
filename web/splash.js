// The splash page: checks that the service answers, then hands the window to
// its web application. Any HTTP answer counts; only a network failure or the
// time limit keeps the page here.
(() => {
  'use strict';

  const HEALTH_TIMEOUT_MS = 10000;
  const CONNECTING = 'Connecting…';
  const NOT_ANSWERING = "ombrix isn't answering right now. Check your connection, or try again in a minute.";
  const OFFLINE = "You're offline. ombrix will connect when you're back online.";
  const OUTSIDE_APP = 'This page only runs inside the ombrix desktop app.';

  const shell = window.__OMBRIX_DESKTOP__;
  const status = document.getElementById('status');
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
