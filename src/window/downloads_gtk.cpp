// Downloads of the main window. WebKit starts them from its web context
// (download-started); each download then asks for its destination
// (decide-destination), and ends with finished, after failed when it did not
// succeed. Responses are left to WebKit, which already downloads attachments,
// except that a page the view cannot show becomes a download instead of
// nothing happening at all.

#include "window/downloads_gtk.h"

#include <webkit2/webkit2.h>

#include <filesystem>
#include <optional>

#include "gui/file_reveal.h"
#include "platform/gobject_ptr.h"
#include "gui/web_window.h"
#include "product/trace.h"
#include "window/callback_guard.h"
#include "window/download_claim.h"
#include "window/downloads.h"

namespace ombrix::window {

namespace {

constexpr const char* kStateKey = "ombrix-download";
constexpr guint kNoContent = 204;

// What one download's handlers share; owned by the download object.
struct DownloadState {
  std::optional<DownloadClaim> claim;
  bool failed = false;
};

std::optional<std::filesystem::path> download_folder() {
  // No fallback: a user whose directory file names no download folder gets no downloads.
  const char* folder = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD);
  if (folder == nullptr) return std::nullopt;
  return std::filesystem::path(folder);
}

url::Url requested_url(WebKitDownload* download) {
  const char* uri = webkit_uri_request_get_uri(webkit_download_get_request(download));
  url::ParseResult parsed = url::Url::parse(uri != nullptr ? uri : "");
  if (auto* parsed_url = url::as_url(parsed)) return *parsed_url;
  // The view downloads only what it could request, so this is not expected;
  // a URL without path segments leaves the naming to the suggestion.
  return std::get<url::Url>(url::Url::parse("about:blank"));
}

// Destinations of this API are file URIs, both ways.
std::optional<std::filesystem::path> final_path(WebKitDownload* download) {
  const char* destination = webkit_download_get_destination(download);
  if (destination == nullptr) return std::nullopt;
  platform::GCharPtr path(g_filename_from_uri(destination, nullptr, nullptr));
  if (!path) return std::nullopt;
  return std::filesystem::path(path.get());
}

// Sets the destination and says whether the download may go on.
bool choose_destination(WebKitDownload* download, const char* suggested, DownloadState& state) {
  const std::optional<std::filesystem::path> folder = download_folder();
  if (!folder) {
    product::trace("download: cancelled, no download folder");
    return false;
  }
  // The suggestion only names the file; download_path takes nothing else from it.
  const std::filesystem::path proposed = *folder / std::filesystem::path(suggested != nullptr ? suggested : "");
  state.claim = claim_download_destination(folder, proposed, requested_url(download));
  if (!state.claim) return false;
  platform::GCharPtr uri(g_filename_to_uri(state.claim->path.c_str(), nullptr, nullptr));
  if (!uri) return false;
  // Only over our own empty placeholder; an existing file is never overwritten.
  webkit_download_set_allow_overwrite(download, state.claim->placeholder.has_value());
  webkit_download_set_destination(download, uri.get());
  return true;
}

gboolean decide_destination(WebKitDownload* download, gchar* suggested, gpointer data) {
  auto& state = *static_cast<DownloadState*>(data);
  if (!guard_callback("choosing where a download goes", false,
                               [&] { return choose_destination(download, suggested, state); })) {
    webkit_download_cancel(download);
  }
  return TRUE;
}

void failed(WebKitDownload*, GError*, gpointer data) {
  auto& state = *static_cast<DownloadState*>(data);
  product::trace("download: failed or cancelled");
  state.failed = true;
  if (state.claim) release_download_claim(*state.claim);
}

void finished(WebKitDownload* download, gpointer data) {
  const auto& state = *static_cast<DownloadState*>(data);
  if (!state.failed) product::trace("download: finished");
  guard_callback("showing a finished download", [&] {
    if (auto file = download_to_reveal(!state.failed, final_path(download))) gui::reveal_file(*file);
  });
}

void delete_state(gpointer data) { delete static_cast<DownloadState*>(data); }

void download_started(WebKitWebContext*, WebKitDownload* download, gpointer) {
  auto* state = new DownloadState();
  g_object_set_data_full(G_OBJECT(download), kStateKey, state, delete_state);
  g_signal_connect(download, "decide-destination", G_CALLBACK(decide_destination), state);
  g_signal_connect(download, "failed", G_CALLBACK(failed), state);
  g_signal_connect(download, "finished", G_CALLBACK(finished), state);
}

gboolean decide_response(WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type, gpointer) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_RESPONSE) return FALSE;
  auto* response = WEBKIT_RESPONSE_POLICY_DECISION(decision);
  if (!webkit_response_policy_decision_is_main_frame_main_resource(response)) return FALSE;
  if (webkit_response_policy_decision_is_mime_type_supported(response)) return FALSE;
  if (webkit_uri_response_get_status_code(webkit_response_policy_decision_get_response(response)) == kNoContent) {
    return FALSE;
  }
  webkit_policy_decision_download(decision);
  return TRUE;
}

}  // namespace

void attach_download_handler(gui::WebWindow& window) {
  // Downloads come from the context that the view shares with any other view
  // of the program; every one of them is the program's and is handled here.
  g_signal_connect(webkit_web_view_get_context(window.web_view()), "download-started",
                   G_CALLBACK(download_started), nullptr);
  g_signal_connect(window.web_view(), "decide-policy", G_CALLBACK(decide_response), nullptr);
}

}  // namespace ombrix::window
