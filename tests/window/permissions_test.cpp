/*
 * Exercises the stored answers to permission requests and the decisions made from them.
 * NotificationChoices holds an allow or a block for an origin; remember fills it, serialize and
 * parse carry it through JSON text, and the save and load functions carry it through a file. The
 * answer functions weigh the asking page against the service's address as well as the stored
 * choices. Damaged or oversized input is expected to read as an empty set.
 */
#include "window/permissions.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "support/odd_files.h"
#include "support/parsed_url.h"
#include "support/scratch_dir.h"

namespace ombrix::window {
namespace {

using testing::parsed_url;

TEST(NotificationPermission, OnlyTheServicesPagesAreAskedAndThenTheirAnswerHolds) {
  const url::Url service = parsed_url("https://ombrix.app/");
  NotificationChoices none;
  NotificationChoices allowed;
  allowed.remember("https://ombrix.app", true);
  NotificationChoices blocked;
  blocked.remember("https://ombrix.app", false);
  NotificationChoices elsewhere_allowed;
  elsewhere_allowed.remember("https://example.com", true);
  struct Case {
    const char* name;
    std::optional<url::Url> page;
    // A reference, so the sets above must outlive the table; they do, as locals declared before
    // it.
    const NotificationChoices& choices;
    PermissionAnswer answer;
  };
  // With no stored answer a service page leads to a question, and a stored answer replaces the
  // question. The rows with a page off the service's origin are refused, even where the choices
  // hold an allow for that very origin, and so is a request with no page.
  const Case cases[] = {
      {"a service page, not asked yet", parsed_url("https://ombrix.app/app"), none, PermissionAnswer::ask},
      {"a service page, allowed", parsed_url("https://ombrix.app/app?x=1"), allowed, PermissionAnswer::allow},
      {"a service page, blocked", parsed_url("https://ombrix.app/account"), blocked, PermissionAnswer::refuse},
      {"another site", parsed_url("https://example.com/"), none, PermissionAnswer::refuse},
      {"another site that a file says is allowed", parsed_url("https://example.com/"), elsewhere_allowed,
       PermissionAnswer::refuse},
      {"the service's host over http", parsed_url("http://ombrix.app/app"), allowed, PermissionAnswer::refuse},
      {"the splash page", parsed_url("ombrix-local://localhost/index.html"), none, PermissionAnswer::refuse},
      {"no page", std::nullopt, allowed, PermissionAnswer::refuse},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(answer_notifications(c.page, service, c.choices), c.answer);
  }
}

TEST(NotificationPermission, ChoicesReadBackAndWhatIsNotAnOriginAndAnAnswerIsLeftOut) {
  NotificationChoices choices;
  choices.remember("https://ombrix.app", true);
  choices.remember("http://127.0.0.1:8080", false);
  const std::string text = choices.serialize();
  // The keys come out in byte order, not in the order remembered: "http:" sorts before "https"
  // because ':' is less than 's'.
  EXPECT_EQ(text, R"({"http://127.0.0.1:8080":"block","https://ombrix.app":"allow"})");
  EXPECT_EQ(NotificationChoices::parse(text), choices);
  EXPECT_EQ(choices.origins(true), std::vector<std::string>{"https://ombrix.app"});
  EXPECT_EQ(choices.origins(false), std::vector<std::string>{"http://127.0.0.1:8080"});

  // Four entries are left out without spoiling the other two: a key with a path, a key without a
  // scheme, the unknown word "yes" and a boolean in place of a string.
  const NotificationChoices read = NotificationChoices::parse(
      R"({"https://ombrix.app":"allow","https://ombrix.app/app":"allow","ombrix.app":"allow",)"
      R"("https://a.example":"yes","https://b.example":true,"https://c.example":"block"})");
  EXPECT_EQ(read.origins(true), std::vector<std::string>{"https://ombrix.app"});
  EXPECT_EQ(read.origins(false), std::vector<std::string>{"https://c.example"});
  for (const char* damaged : {"", "{", "[]", "\"allow\""}) {
    EXPECT_EQ(NotificationChoices::parse(damaged), NotificationChoices()) << damaged;
  }
}

TEST(NotificationPermission, AFileTooLargeOrWithTooManyOriginsHoldsNoAnswers) {
  std::string many = "{";
  // The <= writes one origin more than the limit. parse then gives back an empty set, not the
  // first kMaxOrigins entries.
  for (std::size_t i = 0; i <= NotificationChoices::kMaxOrigins; ++i) {
    many += (i == 0 ? "" : ",") + ("\"https://h" + std::to_string(i) + ".example\":\"allow\"");
  }
  many += "}";
  EXPECT_EQ(NotificationChoices::parse(many), NotificationChoices());
  // Trailing blanks are valid JSON, so only the length can rule this text out: the padding alone
  // is kMaxFileBytes long and the object takes it over.
  const std::string padded =
      R"({"https://ombrix.app":"allow"})" + std::string(NotificationChoices::kMaxFileBytes, ' ');
  EXPECT_EQ(NotificationChoices::parse(padded), NotificationChoices());

  // remember meets the limit differently from parse: a full set keeps what it has and takes no new
  // origin.
  NotificationChoices full;
  for (std::size_t i = 0; i < NotificationChoices::kMaxOrigins; ++i) {
    full.remember("https://h" + std::to_string(i) + ".example", true);
  }
  full.remember("https://ombrix.app", true);
  EXPECT_EQ(full.choice("https://ombrix.app"), std::nullopt) << "no origin past the limit";
  full.remember("https://h0.example", false);
  EXPECT_EQ(full.choice("https://h0.example"), false) << "a kept origin may change its answer";
}

TEST(NotificationPermission, ClipboardAnswersAreKeptApartInAMemberOlderReadersSkip) {
  const url::Url service = parsed_url("https://ombrix.app/");
  NotificationChoices choices;
  choices.remember("https://ombrix.app", true);
  EXPECT_EQ(answer_permission(AskedPermission::clipboard_read, parsed_url("https://ombrix.app/app"), service, choices),
            PermissionAnswer::ask)
      << "allowing notifications says nothing about the clipboard";
  // The two-argument remember above stores a notification answer; this overload names the
  // permission. The checks that follow show the block and the allow for the same origin side by
  // side.
  choices.remember(AskedPermission::clipboard_read, "https://ombrix.app", false);
  EXPECT_EQ(answer_permission(AskedPermission::clipboard_read, parsed_url("https://ombrix.app/app"), service, choices),
            PermissionAnswer::refuse);
  EXPECT_EQ(answer_notifications(parsed_url("https://ombrix.app/app"), service, choices), PermissionAnswer::allow);
  NotificationChoices clipboard_elsewhere;
  clipboard_elsewhere.remember(AskedPermission::clipboard_read, "https://example.com", true);
  EXPECT_EQ(answer_permission(AskedPermission::clipboard_read, parsed_url("https://example.com/"), service,
                              clipboard_elsewhere),
            PermissionAnswer::refuse)
      << "other sites are refused whatever the file says";

  const std::string text = choices.serialize();
  // Clipboard answers sit in a nested object while notification answers stay at the top level, so
  // a reader that takes only origins with a string answer passes over the nested member.
  EXPECT_EQ(text, R"({"clipboard-read":{"https://ombrix.app":"block"},"https://ombrix.app":"allow"})");
  EXPECT_EQ(NotificationChoices::parse(text), choices);
  // What a reader that knows only notifications finds in the same file.
  NotificationChoices notifications_only;
  notifications_only.remember("https://ombrix.app", true);
  EXPECT_EQ(NotificationChoices::parse(text).origins(true), notifications_only.origins(true));
  EXPECT_EQ(NotificationChoices::parse(R"({"clipboard-read":"allow"})"), NotificationChoices())
      << "a damaged member holds nothing";
}

TEST(NotificationPermission, SavedChoicesLoadBackAndAMissingFileHoldsNone) {
  char pattern[] = "/tmp/notification-choices-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  // The config folder does not exist yet, so the save below succeeds only if it creates the
  // parent.
  const std::filesystem::path file = std::filesystem::path(pattern) / "config" / "notification-permissions.json";
  EXPECT_EQ(load_notification_choices(file), NotificationChoices());
  NotificationChoices choices;
  choices.remember("https://ombrix.app", false);
  ASSERT_TRUE(save_notification_choices(file, choices));
  EXPECT_EQ(load_notification_choices(file), choices);
  std::filesystem::remove_all(pattern);
}

// Read before the window appears, on the GUI thread: what sits at the path
// must neither hold the window nor fill its memory.
TEST(NotificationPermission, AnOddFileAtThePathNeitherHoldsNorFillsTheReader) {
  const testing::ScratchDir dir;
  const std::filesystem::path file = dir.path() / "notification-permissions.json";
  for (const auto& odd : testing::odd_files()) {
    SCOPED_TRACE(odd.name);
    // Clears what the previous round left; remove_all takes folders too and does not fail when
    // nothing is there.
    std::filesystem::remove_all(file);
    odd.make(file);
    // The lambda keeps its own copy of the path, so it does not depend on this frame if the read
    // outlasts the wait.
    const auto read = testing::read_within<NotificationChoices>(file, [file] { return load_notification_choices(file); });
    ASSERT_TRUE(read) << "still reading after 10 s";
    EXPECT_EQ(*read, NotificationChoices());
  }
}

}  // namespace
}  // namespace ombrix::window
