#include "worker/proxy_choice.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace ombrix::worker {
namespace {

using Environment = std::map<std::string, std::string, std::less<>>;

EnvLookup lookup_in(const Environment& environment) {
  return [&environment](std::string_view name) -> std::optional<std::string> {
    auto it = environment.find(name);
    if (it == environment.end()) return std::nullopt;
    return it->second;
  };
}

TEST(ChooseProxy, TakesTheFirstUsableVariableInOrder) {
  struct Case {
    const char* name;
    Environment environment;
    std::optional<std::string> proxy;
  };
  const std::vector<Case> cases = {
      {"NothingSet", {{"NO_PROXY", "*"}}, std::nullopt},
      {"AllProxyBeforeHttpsProxy",
       {{"ALL_PROXY", "socks5://127.0.0.1:1081"}, {"HTTPS_PROXY", "http://127.0.0.1:3128"}},
       "socks5://127.0.0.1:1081"},
      {"LowerCaseAllProxyBeforeUpperCaseHttpsProxy",
       {{"all_proxy", "http://a.example:1"}, {"HTTPS_PROXY", "http://b.example:2"}},
       "http://a.example:1"},
      {"HttpsBeforeHttp", {{"https_proxy", "http://a.example:1"}, {"HTTP_PROXY", "http://b.example:2"}},
       "http://a.example:1"},
      {"UnparsableHttpsProxyIsSkipped",
       {{"HTTPS_PROXY", "http://[::1"}, {"HTTP_PROXY", "http://127.0.0.1:3128"}},
       "http://127.0.0.1:3128"},
      {"EmptyValueIsSkipped", {{"ALL_PROXY", ""}, {"http_proxy", "http://p.example:8080"}}, "http://p.example:8080"},
      {"UnsupportedSchemeIsSkipped", {{"ALL_PROXY", "ftp://p.example:21"}, {"http_proxy", "p.example:3128"}},
       "http://p.example:3128"},
      {"TextWithSpacesIsSkipped", {{"ALL_PROXY", "not a proxy"}}, std::nullopt},
      {"MissingHostIsSkipped", {{"ALL_PROXY", "http://"}, {"HTTP_PROXY", "socks5://"}}, std::nullopt},
      {"BareHostAndPortIsAnHttpProxy", {{"HTTP_PROXY", "proxy.example:3128"}}, "http://proxy.example:3128"},
      {"BareAddressAndPortIsAnHttpProxy", {{"HTTP_PROXY", "127.0.0.1:3128"}}, "http://127.0.0.1:3128"},
      {"DefaultPortIsWrittenOut", {{"HTTP_PROXY", "http://proxy.example"}}, "http://proxy.example:80"},
      {"ExplicitDefaultPortIsKept", {{"HTTP_PROXY", "http://proxy.example:80/"}}, "http://proxy.example:80"},
      {"HttpsProxyPort", {{"HTTP_PROXY", "https://proxy.example"}}, "https://proxy.example:443"},
      {"SocksProxyPort", {{"ALL_PROXY", "socks5h://proxy.example"}}, "socks5h://proxy.example:1080"},
      {"SchemeIsLowerCased", {{"ALL_PROXY", "SOCKS4A://PROXY.EXAMPLE:9"}}, "socks4a://PROXY.EXAMPLE:9"},
      {"HttpHostIsLowerCased", {{"HTTP_PROXY", "HTTP://PROXY.EXAMPLE:9"}}, "http://proxy.example:9"},
      {"UserAndPasswordStayEncoded", {{"ALL_PROXY", "socks5://me:p%40ss@127.0.0.1:1080"}},
       "socks5://me:p%40ss@127.0.0.1:1080"},
      {"UserWithoutPassword", {{"HTTP_PROXY", "http://me@[::1]:3128"}}, "http://me@[::1]:3128"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(choose_proxy(lookup_in(c.environment)), c.proxy);
  }
}


TEST(EnvironmentNamesProxy, AnyValueOfTheSixVariablesDecides) {
  struct Case {
    const char* name;
    Environment environment;
    bool names;
  };
  const std::vector<Case> cases = {
      {"Nothing", {}, false},
      {"OnlyNoProxy", {{"NO_PROXY", "*"}, {"no_proxy", "localhost"}}, false},
      {"EmptyValuesAreUnset", {{"HTTPS_PROXY", ""}, {"http_proxy", ""}}, false},
      {"AnUnusableValueStillDecides", {{"HTTPS_PROXY", "not a proxy"}}, true},
      {"LowerCaseAllProxy", {{"all_proxy", "socks5://127.0.0.1:1080"}}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(environment_names_proxy(lookup_in(c.environment)), c.names);
  }
}

TEST(CurlProxy, TakesTheFirstAnswerLibcurlCanUse) {
  struct Case {
    const char* name;
    std::vector<ResolverAnswer> answers;
    std::optional<std::string> proxy;
  };
  const std::vector<Case> cases = {
      {"NoAnswerIsDirect", {}, std::nullopt},
      {"DirectIsDirect", {{"direct://", false}}, std::nullopt},
      {"HttpAsItIs", {{"http://127.0.0.1:3128", true}}, "http://127.0.0.1:3128"},
      {"HttpsAsItIs", {{"https://proxy.example:8443", true}}, "https://proxy.example:8443"},
      {"HttpDefaultPortWrittenOut", {{"http://proxy.example", true}}, "http://proxy.example:80"},
      {"HttpTrailingSlashDropped", {{"http://proxy.example:3128/", true}}, "http://proxy.example:3128"},
      {"CredentialsKept", {{"http://me:s%40cret@proxy.example:3128", true}}, "http://me:s%40cret@proxy.example:3128"},
      {"Socks5ResolvingNamesIsSocks5h", {{"socks5://127.0.0.1:1080", true}}, "socks5h://127.0.0.1:1080"},
      {"Socks5ResolvingHereStaysSocks5", {{"socks5://127.0.0.1:1080", false}}, "socks5://127.0.0.1:1080"},
      {"Socks4aAsItIs", {{"socks4a://proxy.example:1080", true}}, "socks4a://proxy.example:1080"},
      {"Socks4AsItIs", {{"socks4://10.0.0.1:1080", false}}, "socks4://10.0.0.1:1080"},
      {"UpperCaseScheme", {{"SOCKS5://proxy.example:9", true}}, "socks5h://proxy.example:9"},
      {"FirstUsableWins",
       {{"http://a.example:1", true}, {"socks5://b.example:2", true}},
       "http://a.example:1"},
      {"DirectBeforeAProxyIsDirect", {{"direct://", false}, {"http://a.example:1", true}}, std::nullopt},
      {"UnknownSchemeSkipped", {{"ftp://a.example:21", false}, {"http://b.example:3", true}}, "http://b.example:3"},
      {"BareSocksSkipped", {{"socks://a.example:1080", false}, {"socks4://b.example:1", false}}, "socks4://b.example:1"},
      {"Socks5hIsNotGlibsAndIsTakenAsItIs", {{"socks5h://a.example:1", false}}, "socks5h://a.example:1"},
      {"UnparsableSkipped", {{"http://[::1", true}, {"not a uri", false}, {"http://", true}}, std::nullopt},
      {"OnlyUnusableAnswersIsDirect", {{"ftp://a.example:21", false}}, std::nullopt},
      {"Ipv6Proxy", {{"http://[::1]:3128", true}}, "http://[::1]:3128"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(curl_proxy(c.answers), c.proxy);
  }
}

}  // namespace
}  // namespace ombrix::worker
