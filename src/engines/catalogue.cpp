#include "engines/catalogue.h"

#include <array>

namespace ombrix::engines {
namespace {

constexpr std::array<std::string_view, 1> kClaudeHelp = {"--help"};
constexpr std::array<std::string_view, 2> kClaudeSignIn = {"auth", "status"};
constexpr std::array<std::string_view, 5> kClaudeRequired = {
    "--output-format", "--mcp-config", "--strict-mcp-config", "--tools", "--allowedTools",
};

constexpr std::array<std::string_view, 2> kCodexHelp = {"exec", "--help"};
constexpr std::array<std::string_view, 2> kCodexSignIn = {"login", "status"};
constexpr std::array<std::string_view, 4> kCodexRequired = {
    "--json", "--skip-git-repo-check", "--sandbox", "--ignore-user-config",
};

constexpr CatalogueEntry kClaude{"claude",          kClaudeHelp, kClaudeSignIn, Version{2, 1, 0},
                                 kClaudeRequired, "--no-session-persistence"};
constexpr CatalogueEntry kCodex{"codex", kCodexHelp, kCodexSignIn, Version{0, 150, 0}, kCodexRequired, "--ephemeral"};

}  // namespace

const CatalogueEntry& catalogue_entry(EngineKind kind) {
  return kind == EngineKind::claude_code ? kClaude : kCodex;
}

}  // namespace ombrix::engines
