/*
 * Builds the demo's panel as one fixed string of style, markup and script; the live data is
 * fetched by the script once the panel is in a browser. There, refresh() polls the state endpoint
 * every second and passes one state object to renderComputer(), renderJobs() and drive(), in that
 * order. Buttons act in two ways: post() sends JSON to the service, while ask() navigates to a
 * path that the window acts on, and pair() does both in turn. The table rows and job list are
 * rebuilt at every poll, so whatever must outlast a poll lives in the script's own variables.
 */
#include "demo_page.h"

namespace devservice {

namespace {

// The script gives its nodes the classes ready, unready, note, calls, answer and failure, so a
// renamed class has to change there too. The body, h1 and h2 rules are not scoped to .demo and
// also reach the page around the panel. The pre-wrap on .answer matters because answers are
// inserted as plain text, whose line breaks would otherwise collapse into spaces. Elements that
// start with the hidden attribute (autopilot, outside, engines) must get no display rule here: it
// would override the attribute and show them at once.
constexpr const char* kStyle = R"CSS(
<style>
  body { font: 15px/1.45 system-ui, sans-serif; color: #1d2330; background: #f4f5f8; margin: 0 auto; max-width: 52rem; padding: 1rem 1.5rem; }
  h1 { font-size: 1.5rem; margin: .5rem 0 1rem; }
  h2 { font-size: 1.05rem; margin: 0 0 .6rem; }
  .demo section { background: #fff; border: 1px solid #dfe2ea; border-radius: 10px; padding: .9rem 1.1rem; margin-bottom: 1rem; }
  .demo button { font: inherit; padding: .35rem .9rem; border-radius: 6px; border: 1px solid #4457c8; background: #4f63d9; color: #fff; cursor: pointer; }
  .demo button.quiet { background: #fff; color: #3443a8; }
  .demo .row { display: flex; gap: .6rem; align-items: center; flex-wrap: wrap; }
  .demo .note { color: #5b6275; font-size: .9rem; }
  .demo .warn { color: #9a4a00; }
  .demo table { border-collapse: collapse; width: 100%; margin-top: .6rem; }
  .demo th, .demo td { text-align: left; padding: .3rem .5rem; border-bottom: 1px solid #eceef3; vertical-align: top; }
  .demo td.ready { color: #17753a; font-weight: 600; }
  .demo td.unready { color: #9a4a00; }
  .demo form { display: grid; gap: .5rem; }
  .demo textarea { font: inherit; min-height: 3.5rem; padding: .4rem; border-radius: 6px; border: 1px solid #c9cedb; }
  .demo select { font: inherit; padding: .25rem; }
  .demo ol { padding-left: 1.2rem; margin: .6rem 0 0; }
  .demo li { margin-bottom: .8rem; }
  .demo .answer { white-space: pre-wrap; background: #f0f6f1; border-left: 3px solid #2f9c58; padding: .4rem .6rem; margin: .3rem 0 0; }
  .demo .failure { background: #fbf1e8; border-left: 3px solid #c8701e; padding: .4rem .6rem; margin: .3rem 0 0; }
  .demo .calls { font-family: ui-monospace, monospace; font-size: .85rem; color: #3b4256; margin: .3rem 0 0; }
  #autopilot { font-weight: 600; color: #3443a8; }
</style>
)CSS";

// The ids are what the script looks up through $(), which checks nothing: if a button or the form
// lost its id, attaching its handler would throw and polling would never start. Option values must
// be keys of the script's ENGINES, since they are sent as the job's engine and looked up for its
// label. The empty tbody is needed because renderComputer() fills tBodies[0]. The prompt's preset
// text is also what the autopilot sends, as drive() reads it from the textarea.
constexpr const char* kMarkup = R"HTML(
<div class="demo">
  <p id="autopilot" hidden></p>
  <p id="outside" class="note warn" hidden>This page is meant for the ombrix desktop app: in a plain browser its buttons lead nowhere.</p>
  <section>
    <h2>Account</h2>
    <div class="row">
      <button id="signin" type="button">Sign in</button>
      <span class="note">Sign-in happens in your web browser, which hands back to this window.</span>
    </div>
  </section>
  <section>
    <h2>This computer</h2>
    <div class="row">
      <button id="pair" type="button">Pair this computer</button>
      <button id="detect" type="button" class="quiet">Detect tools</button>
      <span id="pair-status" class="note">Not paired yet.</span>
    </div>
    <p id="report-status" class="note">No engine report yet: pair this computer first.</p>
    <table id="engines" hidden>
      <thead><tr><th>Engine</th><th>State</th><th>Version</th><th>Signed in with</th></tr></thead>
      <tbody></tbody>
    </table>
  </section>
  <section>
    <h2>Ask an agent</h2>
    <form id="job-form">
      <div class="row">
        <label for="engine">Engine</label>
        <select id="engine"><option value="claude_code">claude</option><option value="codex">codex</option></select>
      </div>
      <textarea id="prompt" aria-label="Prompt">Add 2 and 3 with the add tool, then tell me the time with get_time.</textarea>
      <div class="row"><button id="submit" type="submit">Send the job</button><span id="job-status" class="note"></span></div>
    </form>
    <ol id="jobs"></ol>
  </section>
</div>
)HTML";

// Everything a job, an agent or a report sends is shown with textContent, never
// as markup: an answer is the agent's text, not HTML of ours.
constexpr const char* kScript = R"JS(
<script>
(() => {
  const $ = id => document.getElementById(id);
  const ENGINES = { claude_code: 'claude', codex: 'codex' };
  const REASONS = {
    not_found: 'not found on your login shell\u2019s PATH',
    too_old: 'too old, or lacks an option that ombrix needs',
    signed_out: 'signed out: sign in to it in a terminal, then press Detect tools',
    broken: 'did not tell its version',
  };
  const FAILURES = {
    engine_missing: 'the engine is not ready on this computer',
    engine_failed: 'the engine failed',
    usage_limit: 'the engine hit a usage limit',
    signed_out: 'the engine is signed out',
    timeout: 'the job ran out of time',
  };
  const STATES = { queued: 'waiting for the computer', running: 'running on the computer' };
  // What the autopilot already did in this page load; the service's state
  // keeps a reload from doing it twice.
  const done = { pairing: false, job: false };
  const PAUSE_MS = 2500;
  let nextMoveAt = Date.now() + PAUSE_MS;
  let engineChosen = false;
  let lastJobState = '';

  const say = (id, text) => { $(id).textContent = text; };
  const element = (tag, className, text) => {
    const node = document.createElement(tag);
    if (className) node.className = className;
    if (text !== undefined) node.textContent = text;
    return node;
  };
  // The desktop window acts on these paths instead of loading them; the page stays.
  const ask = path => { location.href = path; };

  async function post(path, body) {
    const response = await fetch(path, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json' },
      body: JSON.stringify(body || {}),
    });
    const data = await response.json().catch(() => ({}));
    if (!response.ok) throw new Error(data.error || response.statusText);
    return data;
  }

  async function pair() {
    try {
      const offer = await post('/api/demo/pairing');
      say('pair-status', 'Pairing as device ' + offer.device + '\u2026');
      ask(offer.url);
    } catch (error) {
      say('pair-status', 'Could not pair: ' + error.message);
    }
  }

  async function submit(engine, prompt) {
    try {
      const job = await post('/api/demo/jobs', { engine, prompt });
      say('job-status', 'Sent ' + job.turn + ' to ' + ENGINES[engine] + '.');
      refresh();
    } catch (error) {
      say('job-status', 'Could not send the job: ' + error.message);
    }
  }

  const readyEngines = state =>
    state.report && state.report.engines
      ? Object.keys(ENGINES).filter(id => state.report.engines[id] && state.report.engines[id].ready)
      : [];

  function renderComputer(state) {
    const report = state.report;
    if (state.pairing) {
      say('pair-status', report && report.fromPairing
        ? 'Paired as device ' + state.pairing.device + '.'
        : 'Waiting for the computer to report as device ' + state.pairing.device + '\u2026');
    }
    if (!report) return;
    say('report-status', (report.fromPairing ? 'Last report from this computer' : 'Last report, from another pairing') +
        ' (ombrix ' + report.app + ', report ' + report.count + '):');
    const rows = $('engines').tBodies[0];
    rows.replaceChildren();
    for (const id of Object.keys(ENGINES)) {
      const engine = (report.engines || {})[id] || {};
      const row = rows.insertRow();
      row.append(element('td', '', ENGINES[id]),
                 element('td', engine.ready ? 'ready' : 'unready',
                         engine.ready ? 'ready' : (REASONS[engine.reason] || engine.reason || 'not reported')),
                 element('td', '', engine.version || '\u2014'),
                 element('td', '', engine.auth === 'api_key' ? 'an API key' : engine.auth || '\u2014'));
    }
    $('engines').hidden = false;
    const ready = readyEngines(state);
    if (!engineChosen && ready.length) $('engine').value = ready[0];
  }

  function renderJobs(state) {
    const list = $('jobs');
    list.replaceChildren();
    for (const job of state.jobs) {
      const item = element('li');
      item.append(element('strong', '', job.turn + ' \u00b7 ' + ENGINES[job.engine]),
                  element('span', 'note', ' \u2014 ' + (STATES[job.state] || job.state)),
                  element('div', 'note', job.prompt));
      if (job.toolCalls.length) {
        const calls = element('div', 'calls');
        for (const call of job.toolCalls) {
          calls.append(element('div', '', call.tool + ' ' + JSON.stringify(call.arguments) + ' \u2192 ' + call.text +
                                           (call.isError ? ' (error)' : '')));
        }
        item.append(calls);
      }
      if (job.state === 'answered') item.append(element('div', 'answer', job.text));
      if (job.state === 'failed') {
        item.append(element('div', 'failure', job.failed + ': ' + (FAILURES[job.failed] || 'the job failed')));
      }
      list.append(item);
    }
    // A new job or a new state of the newest one comes into view once, not at every poll.
    const last = state.jobs[state.jobs.length - 1];
    const now = last ? last.turn + ' ' + last.state : '';
    if (now !== lastJobState && list.lastElementChild) list.lastElementChild.scrollIntoView({ block: 'end' });
    lastJobState = now;
  }

  // The autopilot presses the page's own buttons in order: pair, then send one
  // job to the first ready engine once this computer has reported. Each move
  // waits PAUSE_MS after the page loaded or the move before, so that the
  // steps can be watched (and screenshots catch each one).
  function drive(state) {
    if (!state.autopilot) return;
    const note = text => { $('autopilot').hidden = false; say('autopilot', 'Autopilot: ' + text); };
    const move = (what, action) => {
      if (Date.now() < nextMoveAt) { note('about to ' + what + '.'); return; }
      note(what + '\u2026');
      nextMoveAt = Date.now() + PAUSE_MS;
      action();
    };
    const ready = readyEngines(state);
    const last = state.jobs[state.jobs.length - 1];
    if (!state.pairing) {
      if (!done.pairing) move('pair this computer', () => { done.pairing = true; pair(); });
    } else if (!state.report || !state.report.fromPairing) {
      note('waiting for this computer\u2019s engine report.');
    } else if (!state.jobs.length) {
      if (!ready.length) { note('no engine is ready, see the report.'); return; }
      if (!done.job) move('ask ' + ENGINES[ready[0]], () => { done.job = true; submit(ready[0], $('prompt').value); });
    } else if (last.state === 'answered' || last.state === 'failed') {
      note('done, ' + last.turn + ' ' + last.state + '.');
    } else {
      note('waiting for ' + last.turn + '.');
    }
  }

  async function refresh() {
    try {
      const response = await fetch('/api/demo/state', { cache: 'no-store' });
      const state = await response.json();
      renderComputer(state);
      renderJobs(state);
      drive(state);
    } catch (error) {
      say('job-status', 'The service does not answer.');
    }
  }

  $('outside').hidden = window.__OMBRIX_DESKTOP__ !== undefined;
  $('signin').onclick = () => ask('/desktop/authorize');
  $('detect').onclick = () => ask('/desktop/agents/detect');
  $('pair').onclick = pair;
  $('engine').onchange = () => { engineChosen = true; };
  $('job-form').onsubmit = event => {
    event.preventDefault();
    submit($('engine').value, $('prompt').value);
  };
  refresh();
  setInterval(refresh, 1000);
})();
</script>
)JS";

}  // namespace

// The script must come last: it looks up its elements as soon as the parser reaches it, so the
// markup has to exist by then. With polls about every 1000 ms and PAUSE_MS at 2500, the autopilot
// only announces pairing at 0, 1000 and 2000 ms and pairs at about 3000; its next move is allowed
// from 5500, so it comes at the 6000 ms poll at the earliest. Until the user picks an engine, each
// poll with a ready one selects the first in ENGINES order; setting the value from script fires no
// change event, so engineChosen stays false.
std::string demo_panel() { return std::string(kStyle) + kMarkup + kScript; }

}  // namespace devservice
