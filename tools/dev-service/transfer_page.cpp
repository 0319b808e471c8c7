#include "transfer_page.h"

#include <httplib.h>

#include <string>

#include "app_area.h"

namespace devservice {

namespace {

// An editable field with the focus, an element the page lets be dragged,
// and the whole page a drop zone. Reports: "ready" with where the draggable
// and the zone below it are in the viewport, "pointer" once with the
// viewport's place on the screen (at the first move of the mouse), "paste"
// and "drop" with the files an event carries (name, type, size, the SHA-256
// of files up to 1 MiB, an image's width and height; a drop also with its
// text and the element it hit), "dragenter" with the types a hovering drag
// shows and the element entered, "edited" with the field's HTML after each
// input, "key" for each key press, "read" with what
// navigator.clipboard.readText() gave (r asks, R asks 100 times at once),
// "picked" with the files chosen in the file chooser (o opens it). With
// ?prevent the page calls preventDefault() on paste.
constexpr const char* kTransferBody = R"HTML(
<div id="field" contenteditable="true" style="min-height: 4em; border: 1px solid"></div>
<p><span id="handle" draggable="true" style="display: inline-block; padding: 1em; border: 1px solid">drag me</span></p>
<div id="zone" style="height: 12em; border: 1px dashed">drop here</div>
<input type="file" id="picker">
<script>
const prevent = new URLSearchParams(location.search).has('prevent');
const hex = (buffer) => [...new Uint8Array(buffer)].map((b) => b.toString(16).padStart(2, '0')).join('');
const describe = (list) => Promise.all([...list].map(async (file) => {
  const entry = { name: file.name, type: file.type, size: file.size };
  if (file.size <= (1 << 20)) entry.sha256 = hex(await crypto.subtle.digest('SHA-256', await file.arrayBuffer()));
  if (file.type.startsWith('image/')) {
    try {
      const bitmap = await createImageBitmap(file);
      entry.width = bitmap.width;
      entry.height = bitmap.height;
    } catch (error) { entry.image = String(error); }
  }
  return entry;
}));
document.addEventListener('paste', (event) => {
  const data = event.clipboardData;
  const types = data ? [...data.types] : [];
  const files = data ? [...data.files] : [];
  if (prevent) event.preventDefault();
  describe(files).then((described) => report('paste', { types, files: described, text: data ? data.getData('text/plain') : '' }));
});
document.getElementById('handle').addEventListener('dragstart', (event) => {
  event.dataTransfer.setData('text/plain', 'from the page');
});
document.addEventListener('dragenter', (event) => {
  report('dragenter', { types: [...event.dataTransfer.types], count: event.dataTransfer.items.length,
                        target: event.target.id || event.target.nodeName });
});
// Said once for each element the drag moves over: a test lets go only once
// the page has taken the drag there (a drop let go before that is refused).
let draggedOver = null;
document.addEventListener('dragover', (event) => {
  event.preventDefault();
  const target = event.target.id || event.target.nodeName;
  if (target !== draggedOver) {
    draggedOver = target;
    report('dragover', { target });
  }
});
document.addEventListener('drop', (event) => {
  event.preventDefault();
  const text = event.dataTransfer.getData('text/plain');
  const target = event.target.id || event.target.nodeName;
  describe(event.dataTransfer.files).then((files) => report('drop', { files, text, target }));
});
let pointed = false;
addEventListener('mousemove', (event) => {
  if (pointed) return;
  pointed = true;
  report('pointer', { x: event.screenX - event.clientX, y: event.screenY - event.clientY });
});
const rect = (id) => {
  const r = document.getElementById(id).getBoundingClientRect();
  return { x: Math.round(r.x + r.width / 2), y: Math.round(r.y + r.height / 2) };
};
document.getElementById('picker').addEventListener('change', (event) => {
  describe(event.target.files).then((files) => report('picked', { files }));
});
document.getElementById('field').addEventListener('input', (event) => report('edited', { html: event.target.innerHTML }));
addEventListener('keydown', (event) => {
  report('key', { key: event.key });
  if (event.key === 'o' && !event.ctrlKey) {
    event.preventDefault();
    document.getElementById('picker').click();
  }
  if ((event.key === 'r' || event.key === 'R') && !event.ctrlKey) {
    event.preventDefault();
    for (let i = 0; i < (event.key === 'R' ? 100 : 1); ++i) {
      navigator.clipboard.readText().then((text) => report('read', { result: 'granted', text }),
        (error) => report('read', { result: 'refused', error: String(error && error.name) }));
    }
  }
});
addEventListener('load', () => {
  const field = document.getElementById('field');
  field.focus();
  report('ready', { handle: rect('handle'), zone: rect('zone') });
});
</script>
)HTML";

}  // namespace

void add_transfer_page(httplib::Server& server) {
  const std::string html = AppArea::page("Transfer", kTransferBody);
  server.Get("/test/transfer", [html](const httplib::Request&, httplib::Response& res) {
    res.set_content(html, "text/html; charset=utf-8");
  });
}

}  // namespace devservice
