// The proxy of each connection and the tools' proxy variables, with the
// desktop played by a table and the clock by the test.

#include "worker/proxy_chooser.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "support/parsed_url.h"

namespace ombrix::worker {
namespace {

using namespace std::chrono_literals;
using Environment = std::map<std::string, std::string, std::less<>>;

// The desktop's answers by URL (the default one for any other), counting
// the lookups made.
class TableDesktop final : public DesktopProxy {
 public:
  // Notes the URL before answering, so a test can tell a fresh lookup from a remembered answer. A
  // URL missing from answers gets fallback, which means a test states just the exceptions.
  std::vector<ResolverAnswer> lookup(const std::string& url) override {
    ++lookups;
    asked.push_back(url);
    auto it = answers.find(url);
    return it != answers.end() ? it->second : fallback;
  }
  std::vector<std::string> ignored_hosts() override { return ignored; }
  uint64_t generation() const override { return changes; }

  // Keyed by the whole URL and not by host, so two paths on one host can be given different
  // proxies.
  std::map<std::string, std::vector<ResolverAnswer>> answers;
  std::vector<ResolverAnswer> fallback = {{"http://proxy.example:3128", true}};
  std::vector<std::string> ignored;
  // Reported as the generation. Raising it announces a settings change, while editing answers and
  // leaving it alone plays a change that nothing reported.
  uint64_t changes = 0;
  int lookups = 0;
  std::vector<std::string> asked;
};

// The closure holds its own copy of the environment, so callers may pass a temporary such as {}. A
// variable set to nothing comes back as an empty string and an unset one as nullopt, a difference
// the chooser's cases rely on.
EnvLookup lookup_in(const Environment& environment) {
  return [environment](std::string_view name) -> std::optional<std::string> {
    auto it = environment.find(name);
    if (it == environment.end()) return std::nullopt;
    return it->second;
  };
}

// The returned function captures this and reads now at each call, so the clock must outlive the
// chooser and stay where it is. Advancing now is then seen at once.
struct ManualClock {
  ProxyChooser::Clock::time_point now{};
  std::function<ProxyChooser::Clock::time_point()> function() {
    return [this] { return now; };
  }
};

const std::string kClaimUrl = "https://ombrix.example/api/assist/agent-claim";

// Checks the proxy and its source together: two cases end without a proxy, one because nobody
// names one and one because the variable that does cannot be used.
TEST(ProxyChooser, WhereEachConnectionsProxyComesFrom) {
  struct Case {
    const char* name;
    Environment environment;
    bool desktop;
    ProxyInUse expected;
  };
  const std::vector<Case> cases = {
      {"NoDesktopNoEnvironmentIsDirect", {}, false, {std::nullopt, ProxySource::none}},
      {"TheDesktopWhenTheEnvironmentNamesNone",
       {{"NO_PROXY", "*"}},
       true,
       {"http://proxy.example:3128", ProxySource::desktop}},
      {"TheEnvironmentWins",
       {{"HTTPS_PROXY", "http://env.example:8080"}},
       true,
       {"http://env.example:8080", ProxySource::environment}},
      {"AnUnusableVariableStillKeepsTheDesktopOut",
       {{"HTTPS_PROXY", "not a proxy"}},
       true,
       {std::nullopt, ProxySource::none}},
      {"EmptyVariablesLetTheDesktopDecide",
       {{"http_proxy", ""}},
       true,
       {"http://proxy.example:3128", ProxySource::desktop}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto desktop = std::make_shared<TableDesktop>();
    // A null pointer stands for having no desktop. The table is created in either case, so its
    // counter can be read below.
    ProxyChooser chooser(lookup_in(c.environment), c.desktop ? desktop : nullptr);
    EXPECT_EQ(chooser.for_url(kClaimUrl), c.expected);
    // Comparing results alone would not show a needless question to the desktop. Unless the answer
    // came from there, the count must still be zero, also when the variable was unusable.
    if (c.expected.source != ProxySource::desktop) {
      EXPECT_EQ(desktop->lookups, 0);
    }
  }
}

// Follows one remembered answer through its life: reused while fresh, dropped when the generation
// changes, dropped again when it is old enough. The lookup counter tells these apart, going 2, 2,
// 3, 4.
TEST(ProxyChooser, AsksTheDesktopPerUrlAndAgainAfterAChangeOrAMinute) {
  auto desktop = std::make_shared<TableDesktop>();
  desktop->answers[kClaimUrl] = {{"direct://", false}};
  ManualClock clock;
  ProxyChooser chooser(lookup_in({}), desktop, clock.function());

  EXPECT_EQ(chooser.for_url(kClaimUrl), (ProxyInUse{std::nullopt, ProxySource::none}));
  EXPECT_EQ(chooser.for_url("https://ombrix.example/api/assist/agent-report").proxy, "http://proxy.example:3128");
  EXPECT_EQ(desktop->lookups, 2);
  // One second short of the limit, so the answer stored at time zero must still be served.
  clock.now += kDesktopAnswerLife - 1s;
  (void)chooser.for_url(kClaimUrl);
  EXPECT_EQ(desktop->lookups, 2) << "a fresh answer is used again";

  // The settings changed: the next connection asks again and follows them.
  desktop->answers[kClaimUrl] = {{"socks5://s.example:1080", true}};
  // The clock does not move here, so the new generation is the sole reason for a third lookup. The
  // expected value also shows socks5 turned into socks5h, which leaves resolving host names to the
  // proxy.
  desktop->changes = 1;
  EXPECT_EQ(chooser.for_url(kClaimUrl), (ProxyInUse{"socks5h://s.example:1080", ProxySource::desktop}));
  EXPECT_EQ(desktop->lookups, 3);

  // A change nothing reported is seen once the answer has aged.
  desktop->answers[kClaimUrl] = {{"direct://", false}};
  // The generation stays at 1, so age alone must cause this lookup. The answer was stored when the
  // previous step asked and is now exactly kDesktopAnswerLife old, which already counts as
  // expired.
  clock.now += kDesktopAnswerLife;
  EXPECT_EQ(chooser.for_url(kClaimUrl).proxy, std::nullopt);
  EXPECT_EQ(desktop->lookups, 4);
}

// Distinct URLs must not let the memory grow without end. Ten times the bound costs one lookup per
// URL, and going back to the first costs one more because its answer is gone.
TEST(ProxyChooser, KeepsABoundedNumberOfAnswers) {
  auto desktop = std::make_shared<TableDesktop>();
  ProxyChooser chooser(lookup_in({}), desktop);
  for (size_t i = 0; i < 10 * kRememberedAnswers; ++i) {
    (void)chooser.for_url("https://ombrix.example/api/assist/agent-claim?redirect=" + std::to_string(i));
  }
  (void)chooser.for_url("https://ombrix.example/api/assist/agent-claim?redirect=0");
  EXPECT_EQ(desktop->lookups, static_cast<int>(10 * kRememberedAnswers) + 1)
      << "the first URL's answer was dropped with the rest";
}

TEST(ProxyChooser, ToolEnvironmentFromTheServicesAnswer) {
  // The expected map is compared whole, so a variable too many fails a case just as a missing one
  // does.
  struct Case {
    const char* name;
    Environment environment;
    std::vector<ResolverAnswer> service;  // the desktop's answer for the service
    std::vector<ResolverAnswer> tool_server;
    std::vector<std::string> ignored;
    std::map<std::string, std::string> expected;
  };
  const std::vector<ResolverAnswer> http = {{"http://proxy.example:3128", true}};
  const std::vector<ResolverAnswer> direct = {{"direct://", false}};
  const std::vector<Case> cases = {
      {"HttpProxyForBothAndTheLoopbackDirect",
       {},
       http,
       http,
       {},
       {{"HTTPS_PROXY", "http://proxy.example:3128"},
        {"HTTP_PROXY", "http://proxy.example:3128"},
        {"NO_PROXY", "localhost,127.0.0.1,::1"}}},
      {"SocksGoesToAllProxyAlone",
       {},
       {{"socks5://s.example:1080", true}},
       {{"socks5://s.example:1080", true}},
       {},
       {{"ALL_PROXY", "socks5h://s.example:1080"}, {"NO_PROXY", "localhost,127.0.0.1,::1"}}},
      {"TheDesktopsExceptionsInNoProxysSpelling",
       {},
       http,
       http,
       {"*.corp.example", " intranet ", "10.0.0.0/8", "localhost", "", "a,b", "with space"},
       {{"HTTPS_PROXY", "http://proxy.example:3128"},
        {"HTTP_PROXY", "http://proxy.example:3128"},
        {"NO_PROXY", "localhost,127.0.0.1,::1,.corp.example,intranet,10.0.0.0/8"}}},
      {"TheToolServerHostBeforeTheExceptions",
       {},
       http,
       direct,
       {"*.corp.example", "ombrix.example"},
       {{"HTTPS_PROXY", "http://proxy.example:3128"},
        {"HTTP_PROXY", "http://proxy.example:3128"},
        {"NO_PROXY", "localhost,127.0.0.1,::1,ombrix.example,.corp.example"}}},
      {"TheToolServerDirectAddsItsHost",
       {},
       http,
       direct,
       {},
       {{"HTTPS_PROXY", "http://proxy.example:3128"},
        {"HTTP_PROXY", "http://proxy.example:3128"},
        {"NO_PROXY", "localhost,127.0.0.1,::1,ombrix.example"}}},
      {"ThePersonsNoProxyIsKept",
       {{"no_proxy", "mine.example"}},
       http,
       direct,
       {},
       {{"HTTPS_PROXY", "http://proxy.example:3128"}, {"HTTP_PROXY", "http://proxy.example:3128"}}},
      {"ThePersonsProxyVariablesMeanNothingIsAdded", {{"HTTP_PROXY", "http://mine.example:1"}}, http, http, {}, {}},
      {"TheServiceDirectMeansNothingIsAdded", {}, direct, http, {"*.corp.example"}, {}},
  };
  // The origin carries a path, yet the table below is keyed at the root: the tool server's address
  // is formed from the origin without /app/.
  const url::Url origin = testing::parsed_url("https://ombrix.example/app/");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto desktop = std::make_shared<TableDesktop>();
    // The service's answer is the fallback and the tool server's is set for its own URL, so the
    // two can differ although they share a host.
    desktop->fallback = c.service;
    desktop->answers["https://ombrix.example/api/assist/mcp"] = c.tool_server;
    desktop->ignored = c.ignored;
    ProxyChooser chooser(lookup_in(c.environment), desktop);
    EXPECT_EQ(chooser.tool_environment(origin), c.expected);
  }
}

// The names add up to about 2.4 million characters with their commas, against a limit of 16 KiB,
// so nearly all must be left out.
TEST(ProxyChooser, NoProxyOfAHugeExceptionListStaysWithinAVariablesLimit) {
  auto desktop = std::make_shared<TableDesktop>();
  for (int i = 0; i < 100'000; ++i) desktop->ignored.push_back("host-" + std::to_string(i) + ".corp.example");
  ProxyChooser chooser(lookup_in({}), desktop);
  const std::map<std::string, std::string> env = chooser.tool_environment(testing::parsed_url("https://ombrix.example/"));
  ASSERT_TRUE(env.contains("NO_PROXY"));
  EXPECT_LE(env.at("NO_PROXY").size(), 16u * 1024);
  // The loopback names come first and the exceptions follow in the desktop's order, so shortening
  // the list costs its tail and never the loopback entries.
  EXPECT_TRUE(env.at("NO_PROXY").starts_with("localhost,127.0.0.1,::1,host-0.corp.example,"));
  // The list must stop after an entry and not after a separator.
  EXPECT_NE(env.at("NO_PROXY").back(), ',');
}

}  // namespace
}  // namespace ombrix::worker
