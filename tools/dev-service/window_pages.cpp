#include "window_pages.h"

#include <httplib.h>

#include <string>

#include "app_area.h"

namespace devservice {

namespace {

struct WindowPage {
  const char* path;
  const char* title;
  const char* body;
};

// Its CSS size, which page zoom divides (and an inspector shown below the
// page takes from): "size" at load and after each resize.
constexpr const char* kZoomBody = R"HTML(
<script>
const size = () => report('size', { innerWidth: window.innerWidth, innerHeight: window.innerHeight });
addEventListener('resize', size);
addEventListener('load', size);
</script>
)HTML";

// Three spellings of one word and one other word; "selection" names the
// paragraph the find bar selected each time the selection moves.
constexpr const char* kFindBody = R"HTML(
<p id="first">An apple a day.</p>
<p id="second">Apple pie.</p>
<p id="third">APPLE SAUCE, and a banana.</p>
<script>
document.addEventListener('selectionchange', () => {
  const selection = window.getSelection();
  if (selection.rangeCount === 0 || selection.isCollapsed) return;
  const node = selection.anchorNode;
  const element = node.nodeType === Node.ELEMENT_NODE ? node : node.parentElement;
  report('selection', { id: element.id, text: String(selection) });
});
addEventListener('keydown', (event) => report('key', { key: event.key }));
</script>
)HTML";

// "shown" each time the page is shown, also when it comes back from the
// back-forward cache without a request; g goes on to the second page.
constexpr const char* kHistoryBody = R"HTML(
<p><a id="next" href="/test/history/two">The second page</a></p>
<script>
addEventListener('pageshow', (event) => report('shown', { persisted: event.persisted }));
addEventListener('keydown', (event) => {
  report('key', { key: event.key });
  if (event.key === 'g') location.href = '/test/history/two';
});
</script>
)HTML";

// p asks the page's own print(); "printed" once it returns.
constexpr const char* kPrintBody = R"HTML(
<p>Something worth printing.</p>
<script>
// ?on-load=N: print() N times as the page loads, as a page that wants the
// dialog back after every Escape does.
const onLoad = Number(new URLSearchParams(location.search).get('on-load') || 0);
if (onLoad > 0) {
  addEventListener('load', () => {
    for (let i = 0; i < onLoad; ++i) print();
    report('printed-on-load');
  });
}
addEventListener('keydown', (event) => {
  if (event.key !== 'p') return;
  print();
  report('printed');
});
</script>
)HTML";

// A link with the focus, and a field whose value is reported after a paste.
constexpr const char* kLinkBody = R"HTML(
<p><a id="link" href="https://example.com/elsewhere?from=ombrix">A link to another site</a></p>
<textarea id="field"></textarea>
<script>
const field = document.getElementById('field');
document.addEventListener('paste', () => setTimeout(() => report('paste', { value: field.value }), 0));
addEventListener('keydown', (event) => { if (event.key === 'F2') field.focus(); });
addEventListener('load', () => document.getElementById('link').focus());
</script>
)HTML";

// n asks for the notification permission, s shows a notification; what the
// page was told, and a click on the notification, are reported.
constexpr const char* kNotifyBody = R"HTML(
<script>
addEventListener('load', () => report('notifications', { permission: Notification.permission }));
addEventListener('keydown', (event) => {
  if (event.key === 'n') {
    Notification.requestPermission().then((permission) => report('asked', { permission }));
  } else if (event.key === 's') {
    const shown = new Notification('Build finished', { body: 'Your agent is done.' });
    shown.onclick = () => report('clicked');
  }
});
</script>
)HTML";

// Each key asks for one permission the web app does not use, of those that
// reach the program without a camera, a microphone or a screen-cast portal;
// "outcome" says how the request ended. (The body's scripts run before the report script
// defines report(), so they report from events only.)
constexpr const char* kPermissionsBody = R"HTML(
<script>
const outcome = (name, promise) => promise.then(
  (value) => report('outcome', { name, result: 'granted', value: String(value) }),
  (error) => report('outcome', { name, result: 'refused', error: String(error && (error.name || error.message || error.code)) }));
const asks = {
  l: ['location', () => new Promise((ok, fail) => navigator.geolocation.getCurrentPosition(ok, fail))],
  c: ['clipboard', () => navigator.clipboard.readText()],
  p: ['pointer lock', () => new Promise((ok, fail) => {
    document.addEventListener('pointerlockchange', () => ok('locked'), { once: true });
    document.addEventListener('pointerlockerror', () => fail(new Error('pointerlockerror')), { once: true });
    document.body.requestPointerLock();
  })],
};
addEventListener('keydown', (event) => {
  const ask = asks[event.key];
  if (!ask) return;
  try { outcome(ask[0], ask[1]()); } catch (error) { outcome(ask[0], Promise.reject(error)); }
});
</script>
)HTML";

// Whether the page sees the dark colour scheme, at load and at each change.
constexpr const char* kSchemeBody = R"HTML(
<script>
const dark = matchMedia('(prefers-color-scheme: dark)');
addEventListener('load', () => report('scheme', { dark: dark.matches }));
dark.addEventListener('change', () => report('scheme', { dark: dark.matches }));
</script>
)HTML";

// A text field with a misspelt word, selected, and the keyboard focus.
constexpr const char* kSpellBody = R"HTML(
<textarea id="field" spellcheck="true">Plese</textarea>
<script>
addEventListener('load', () => {
  const field = document.getElementById('field');
  field.focus();
  field.setSelectionRange(0, field.value.length);
  report('ready');
});
</script>
)HTML";

// "cookie" with the cookies the page sees at load; then it keeps one of a
// day's life for the next start, and says "kept" once the service has seen
// it arrive with a request.
constexpr const char* kCookieBody = R"HTML(
<script>
addEventListener('load', () => {
  report('cookie', { cookie: document.cookie });
  document.cookie = 'signed-in=yes; max-age=86400; path=/; samesite=lax';
  report('kept');
});
</script>
)HTML";

constexpr WindowPage kPages[] = {
    {"/test/zoom", "Zoom", kZoomBody},
    {"/test/find", "Find", kFindBody},
    {"/test/history/one", "History one", kHistoryBody},
    {"/test/history/two", "History two", kHistoryBody},
    {"/test/print", "Print", kPrintBody},
    {"/test/link", "Link", kLinkBody},
    {"/test/notify", "Notify", kNotifyBody},
    {"/test/permissions", "Permissions", kPermissionsBody},
    {"/test/scheme", "Scheme", kSchemeBody},
    {"/test/spell", "Spell", kSpellBody},
    {"/test/cookie", "Cookie", kCookieBody},
};

}  // namespace

void add_window_pages(httplib::Server& server) {
  for (const WindowPage& page : kPages) {
    const std::string html = AppArea::page(page.title, page.body);
    server.Get(page.path, [html](const httplib::Request&, httplib::Response& res) {
      res.set_content(html, "text/html; charset=utf-8");
    });
  }
}

}  // namespace devservice
