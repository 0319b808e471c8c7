#include "worker/proxy_choice.h"

#include <gtest/gtest.h>

#include <map>
#include <vector>

namespace ombrix::worker {
namespace {

TEST(ChooseProxy, TakesTheFirstUsableVariableInOrder) {
  using Environment = std::map<std::string, std::string, std::less<>>;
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
    auto lookup = [&c](std::string_view name) -> std::optional<std::string> {
      auto it = c.environment.find(name);
      if (it == c.environment.end()) return std::nullopt;
      return it->second;
    };
    EXPECT_EQ(choose_proxy(lookup), c.proxy);
  }
}

}  // namespace
}  // namespace ombrix::worker
