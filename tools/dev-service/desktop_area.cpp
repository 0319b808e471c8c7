#include "desktop_area.h"

#include <httplib.h>

#include <algorithm>
#include <chrono>
#include <random>
#include <string_view>

#include <nlohmann/json.hpp>

#include "app_area.h"
#include "product/service_api.h"

namespace devservice {

namespace {

constexpr const char* kHtml = "text/html; charset=utf-8";
constexpr std::string_view kBase64UrlAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
constexpr std::size_t kChallengeLength = 43;
constexpr std::size_t kCodeLength = 32;
constexpr std::chrono::seconds kTogetherWait{10};

// The file that the download scenarios fetch.
constexpr std::string_view kReportPdf = "%PDF-1.4\n% ombrix test report\n%%EOF\n";

bool valid_challenge(const std::string& challenge) {
  return challenge.size() == kChallengeLength && std::all_of(challenge.begin(), challenge.end(), [](char c) {
           return kBase64UrlAlphabet.find(c) != std::string_view::npos;
         });
}

std::string new_code() {
  std::random_device random;
  std::uniform_int_distribution<std::size_t> pick(0, kBase64UrlAlphabet.size() - 1);
  std::string code;
  for (std::size_t i = 0; i < kCodeLength; ++i) code += kBase64UrlAlphabet[pick(random)];
  return code;
}

// JSON for a script element: "</" would end the element early.
std::string script_json(const nlohmann::json& value) {
  std::string text = value.dump();
  for (std::size_t at = text.find("</"); at != std::string::npos; at = text.find("</", at)) {
    text.replace(at, 2, "<\\/");
  }
  return text;
}

std::string browser_page(const std::string& title, const std::string& body) {
  return "<!doctype html><html lang=\"en\"><head><meta charset=\"utf-8\"><title>" + title +
         "</title></head><body><h1>" + title + "</h1>" + body + "</body></html>";
}

// `script` preceded by the constant TARGETS: the request's `to` values in order.
std::string with_targets(const httplib::Request& req, const char* script) {
  nlohmann::json targets = nlohmann::json::array();
  for (std::size_t i = 0; i < req.get_param_value_count("to"); ++i) targets.push_back(req.get_param_value("to", i));
  return "<script>const TARGETS = " + script_json(targets) + ";</script>" + script;
}

// Asks for each target in turn, as the web app asks the window to act, and
// reports each attempt once the window had time to leave; "stayed" after the
// last one means that none of them took the page away.
constexpr const char* kGoScript = R"JS(
<script>
addEventListener('load', async () => {
  const pause = () => new Promise(done => setTimeout(done, 1000));
  for (const to of TARGETS) {
    location.href = to;
    await pause();
    await report('attempt', { to });
  }
  report('stayed');
});
</script>
)JS";

// The same as the go page, but one target per press of "g", so each navigation
// is made inside a user gesture.
constexpr const char* kGoOnKeyScript = R"JS(
<script>
let next = 0;
addEventListener('keydown', event => {
  if (event.key !== 'g' || next >= TARGETS.length) return;
  const to = TARGETS[next++];
  location.href = to;
  setTimeout(() => report('attempt', { to }), 1000);
});
</script>
)JS";

// Asks for a new window for each target from script, with no user gesture:
// a link with target _blank clicked by the script, then window.open.
constexpr const char* kNewWindowFromScript = R"JS(
<script>
addEventListener('load', async () => {
  const pause = () => new Promise(done => setTimeout(done, 500));
  for (const to of TARGETS) {
    const link = document.createElement('a');
    link.href = to;
    link.target = '_blank';
    document.body.appendChild(link);
    link.click();
    await pause();
    window.open(to);
    await pause();
  }
  report('stayed');
});
</script>
)JS";

// One request per key press, so each is made inside a user gesture: "b" clicks
// a link with target _blank, "o" calls window.open, each with the next target.
constexpr const char* kNewWindowScript = R"JS(
<script>
let next = 0;
addEventListener('keydown', event => {
  if ((event.key !== 'b' && event.key !== 'o') || next >= TARGETS.length) return;
  const to = TARGETS[next++];
  if (event.key === 'b') {
    const link = document.createElement('a');
    link.href = to;
    link.target = '_blank';
    document.body.appendChild(link);
    link.click();
  } else {
    window.open(to);
  }
  report('opened', { to, how: event.key === 'b' ? '_blank' : 'window.open' });
});
</script>
)JS";

// "t" starts two downloads of report.pdf through links with the download
// attribute, which the service answers together; "n" navigates to the
// attachment; "u" to a file that the view cannot show.
constexpr const char* kDownloadsBody = R"HTML(
<p><a id="first" download href="/test/desktop/together/report.pdf?copy=1">report.pdf</a>
<a id="second" download href="/test/desktop/together/report.pdf?copy=2">report.pdf again</a></p>
<script>
addEventListener('keydown', event => {
  if (event.key === 't') {
    document.getElementById('first').click();
    setTimeout(() => document.getElementById('second').click(), 300);
  }
  else if (event.key === 'n') location.href = '/test/desktop/report.pdf';
  else if (event.key === 'u') location.href = '/test/desktop/archive.bin';
  else return;
  report('pressed', { key: event.key });
});
</script>
)HTML";

// The window's landing page after a sign-in: the code and the verifier come in
// the fragment, which never reaches the server, so the page reports them.
constexpr const char* kSigninBody = R"HTML(
<p>Signing you in…</p>
<script>
addEventListener('load', () => {
  const values = new URLSearchParams(location.hash.slice(1));
  report('signin', { code: values.get('code'), verifier: values.get('verifier') });
});
</script>
)HTML";

}  // namespace

void DesktopArea::add_routes(httplib::Server& server) {
  // Shown in the user's browser: sign in, then hand the code to the program.
  server.Get(std::string(ombrix::product::kAuthorizePath), [this](const httplib::Request& req, httplib::Response& res) {
    const std::string challenge = req.get_param_value("challenge");
    if (!valid_challenge(challenge)) {
      res.status = 400;
      res.set_content(browser_page("Sign-in link incomplete", "<p>Start the sign-in from the ombrix app.</p>"),
                      kHtml);
      return;
    }
    std::string code = new_code();
    {
      std::lock_guard lock(mu_);
      codes_[challenge] = code;
    }
    res.set_content(browser_page("Sign in to ombrix",
                                 "<p>Challenge: <code id=\"challenge\">" + challenge +
                                     "</code></p><p><a id=\"continue\" href=\"ombrix://auth?code=" + code +
                                     "\">Open the ombrix app</a></p>"),
                    kHtml);
  });

  server.Get(std::string(ombrix::product::kSigninPagePath), [](const httplib::Request&, httplib::Response& res) {
    res.set_content(AppArea::page("Signing in", kSigninBody), kHtml);
  });

  server.Get("/signin", [](const httplib::Request& req, httplib::Response& res) {
    const bool failed = req.get_param_value("error") == "1";
    res.set_content(AppArea::page("Sign in", failed ? "<p id=\"error\">Sign-in did not complete. Try again.</p>"
                                                    : "<p>Sign in from the ombrix app.</p>"),
                    kHtml);
  });

  server.Get("/test/desktop/go", [](const httplib::Request& req, httplib::Response& res) {
    res.set_content(AppArea::page("Go", with_targets(req, kGoScript)), kHtml);
  });

  server.Get("/test/desktop/go-on-key", [](const httplib::Request& req, httplib::Response& res) {
    res.set_content(AppArea::page("Go on a key", with_targets(req, kGoOnKeyScript)), kHtml);
  });

  server.Get("/test/desktop/new-window-from-script", [](const httplib::Request& req, httplib::Response& res) {
    res.set_content(AppArea::page("New windows from script", with_targets(req, kNewWindowFromScript)), kHtml);
  });

  server.Get("/test/desktop/new-window", [](const httplib::Request& req, httplib::Response& res) {
    res.set_content(AppArea::page("New windows", with_targets(req, kNewWindowScript)), kHtml);
  });

  server.Get("/test/desktop/downloads", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(AppArea::page("Downloads", kDownloadsBody), kHtml);
  });

  server.Get("/test/desktop/report.pdf", [](const httplib::Request&, httplib::Response& res) {
    res.set_header("Content-Disposition", "attachment; filename=\"report.pdf\"");
    res.set_content(std::string(kReportPdf), "application/pdf");
  });

  // Holds each request until a second one has come (or a while has passed),
  // so that two downloads get their answers, and ask for their names, at once.
  server.Get("/test/desktop/together/report.pdf", [this](const httplib::Request&, httplib::Response& res) {
    {
      std::unique_lock lock(mu_);
      ++together_waiting_;
      arrived_.notify_all();
      arrived_.wait_for(lock, kTogetherWait, [this] { return together_waiting_ >= 2 || shut_down_; });
    }
    res.set_header("Content-Disposition", "attachment; filename=\"report.pdf\"");
    res.set_content(std::string(kReportPdf), "application/pdf");
  });

  server.Get("/test/desktop/archive.bin", [](const httplib::Request&, httplib::Response& res) {
    res.set_content(std::string(kReportPdf), "application/octet-stream");
  });
}

void DesktopArea::shutdown() {
  {
    std::lock_guard lock(mu_);
    shut_down_ = true;
  }
  arrived_.notify_all();
}

std::optional<std::string> DesktopArea::code_for(const std::string& challenge) const {
  std::lock_guard lock(mu_);
  auto it = codes_.find(challenge);
  if (it == codes_.end()) return std::nullopt;
  return it->second;
}

}  // namespace devservice
