#include "window/scheme_registration.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ombrix::window {
namespace {

constexpr const char* kLink = "ombrix://auth?code=x";

// Unwraps the entry. A refusal is recorded as a failure without ending the test, and the empty
// string returned then fails the caller's comparison as well.
std::string entry_text(std::string_view existing, const std::filesystem::path& program) {
  auto entry = scheme_handler_entry(existing, program);
  if (const auto* refused = std::get_if<product::Diagnostic>(&entry)) {
    ADD_FAILURE() << refused->message;
    return {};
  }
  return std::get<std::string>(entry);
}

// What a launcher runs for `link`, reading the entry as GLib does: the key
// file's string escapes, then field codes, then the quoting rules.
std::vector<std::string> launched_command(const std::string& entry, const std::string& link) {
  // g_autoptr and g_autofree release their objects on each return below; argv is a plain pointer
  // and is freed by hand.
  g_autoptr(GKeyFile) file = g_key_file_new();
  g_autoptr(GError) error = nullptr;
  if (!g_key_file_load_from_data(file, entry.data(), entry.size(), G_KEY_FILE_NONE, &error)) {
    ADD_FAILURE() << "not a key file: " << error->message;
    return {};
  }
  // g_key_file_get_string already undoes the key file's backslash escapes, so exec is one layer
  // less escaped than the line in the entry.
  g_autofree gchar* exec = g_key_file_get_string(file, "Desktop Entry", "Exec", &error);
  if (exec == nullptr) {
    ADD_FAILURE() << "no Exec: " << error->message;
    return {};
  }
  std::string expanded;
  for (const char* at = exec; *at != '\0'; ++at) {
    // The pair is taken whole before %u is looked for. In 100%%u the scan emits one % and steps
    // past both signs, leaving u as plain text; a search for %u alone would put the link there.
    if (at[0] == '%' && at[1] == '%') {
      expanded += '%';
      ++at;
    } else if (at[0] == '%' && at[1] == 'u') {
      // The single quotes keep the link one word in the parse below, which holds as long as the
      // link has no single quote itself.
      expanded += "'" + link + "'";
      ++at;
    } else {
      expanded += *at;
    }
  }
  gchar** argv = nullptr;
  // g_shell_parse_argv splits words and undoes quotes but does no shell expansion, so $HOME and
  // backticks come out as they were written.
  if (!g_shell_parse_argv(expanded.c_str(), nullptr, &argv, &error)) {
    ADD_FAILURE() << "Exec does not parse: " << error->message;
    return {};
  }
  // Copies the words into strings before g_strfreev releases the array.
  std::vector<std::string> command(argv, argv + g_strv_length(argv));
  g_strfreev(argv);
  return command;
}

TEST(SchemeHandlerEntry, NewEntryIsAHiddenHandlerOfTheScheme) {
  // Empty existing text yields the full set of keys. The whole text is compared, so the order of
  // the keys counts too.
  EXPECT_EQ(entry_text("", "/usr/bin/ombrix-desktop"),
            "[Desktop Entry]\n"
            "Type=Application\n"
            "Name=ombrix\n"
            "Exec=\"/usr/bin/ombrix-desktop\" %u\n"
            "Terminal=false\n"
            "MimeType=x-scheme-handler/ombrix;\n"
            "NoDisplay=true\n");
}

TEST(SchemeHandlerEntry, ExecRunsExactlyTheProgramWithTheLinkWhateverItsPathHolds) {
  const char* const programs[] = {
      "/usr/bin/ombrix-desktop",
      "/home/u/My Apps/ombrix-desktop",
      "/opt/a\"b/ombrix",
      "/opt/$HOME/ombrix",
      "/opt/`touch pwned`/ombrix",
      "/opt/back\\slash/ombrix",
      "/opt/100%u and %%/ombrix",
      "/opt/semi;colon'quote/ombrix",
      "/opt/\\$\\\"\\`/ombrix",
  };
  for (const char* program : programs) {
    SCOPED_TRACE(program);
    const std::vector<std::string> launched = launched_command(entry_text("", program), kLink);
    // The desktop looks for the first word before it undoes "%%": a path
    // with a '%' in it is run through env.
    const bool percent = std::string_view(program).find('%') != std::string_view::npos;
    // env starts the program named by its first argument, so both forms end with the program
    // receiving the link.
    const std::vector<std::string> expected =
        percent ? std::vector<std::string>{"/usr/bin/env", program, kLink} : std::vector<std::string>{program, kLink};
    EXPECT_EQ(launched, expected);
    ASSERT_FALSE(launched.empty());
    EXPECT_EQ(launched[0].find('%'), std::string::npos);
  }
}

TEST(SchemeHandlerEntry, RefusesAProgramPathWithControlCharacters) {
  // A key file ends a value at the line break, so the first path would otherwise bring in an Exec
  // line of its own.
  for (const char* program : {"/opt/x\nExec=/bin/evil/ombrix", "/opt/tab\there/ombrix", "/opt/cr\r/ombrix"}) {
    SCOPED_TRACE(program);
    const auto entry = scheme_handler_entry("", program);
    // Must hold before the std::get below, which throws on the other alternative.
    ASSERT_TRUE(std::holds_alternative<product::Diagnostic>(entry));
    EXPECT_EQ(std::get<product::Diagnostic>(entry).message,
              "could not register ombrix:// links: the program path holds a control character");
  }
}

TEST(SchemeHandlerEntry, MergesIntoAnExistingEntry) {
  struct Case {
    const char* name;
    const char* existing;
    const char* merged;
  };
  // Exec is rewritten where it stands and the scheme's type joins the existing MimeType list; if
  // either key is missing it goes to the end of the entry's group, before the blank line that
  // precedes the next one. Other keys are neither changed nor added: the second row gains no
  // Terminal or NoDisplay. The full set appears only when there is no entry group. In the CRLF row
  // the untouched lines keep \r\n while the written ones end in \n.
  const Case cases[] = {
      {"our own entry from an older path",
       "[Desktop Entry]\nType=Application\nName=ombrix\nExec=\"/old/ombrix-desktop\" %u\nTerminal=false\n"
       "MimeType=x-scheme-handler/ombrix;\nNoDisplay=true\n",
       "[Desktop Entry]\nType=Application\nName=ombrix\nExec=\"/new/ombrix-desktop\" %u\nTerminal=false\n"
       "MimeType=x-scheme-handler/ombrix;\nNoDisplay=true\n"},
      {"other keys and comments kept, type added to the list",
       "# edited by hand\n[Desktop Entry]\nName=My ombrix\nExec = /old %u\nMimeType=text/plain;\nIcon=x\n",
       "# edited by hand\n[Desktop Entry]\nName=My ombrix\nExec=\"/new/ombrix-desktop\" %u\n"
       "MimeType=text/plain;x-scheme-handler/ombrix;\nIcon=x\n"},
      {"list without its final semicolon", "[Desktop Entry]\nExec=x\nMimeType=text/plain\n",
       "[Desktop Entry]\nExec=\"/new/ombrix-desktop\" %u\nMimeType=text/plain;x-scheme-handler/ombrix;\n"},
      {"missing keys go to the end of the group, not into the next",
       "[Desktop Entry]\nName=ombrix\n\n[Desktop Action x]\nExec=/bin/true\n",
       "[Desktop Entry]\nName=ombrix\nExec=\"/new/ombrix-desktop\" %u\nMimeType=x-scheme-handler/ombrix;\n\n"
       "[Desktop Action x]\nExec=/bin/true\n"},
      {"a second Exec is dropped", "[Desktop Entry]\nExec=/a %u\nExec=/b %u\nMimeType=x-scheme-handler/ombrix;\n",
       "[Desktop Entry]\nExec=\"/new/ombrix-desktop\" %u\nMimeType=x-scheme-handler/ombrix;\n"},
      {"CRLF line ends", "[Desktop Entry]\r\nName=ombrix\r\nExec=/old %u\r\n",
       "[Desktop Entry]\r\nName=ombrix\r\nExec=\"/new/ombrix-desktop\" %u\nMimeType=x-scheme-handler/ombrix;\n"},
      {"no entry group: ours goes first", "junk\n",
       "[Desktop Entry]\nType=Application\nName=ombrix\nExec=\"/new/ombrix-desktop\" %u\nTerminal=false\n"
       "MimeType=x-scheme-handler/ombrix;\nNoDisplay=true\n\njunk\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(entry_text(c.existing, "/new/ombrix-desktop"), c.merged);
  }
}

TEST(SchemeRegistrationCommands, UpdateTheDatabaseThenMakeTheEntryTheDefaultOnlyWhereNeeded) {
  const std::vector<std::string> update = {"update-desktop-database", "/home/u/.local/share/applications"};
  const std::vector<std::string> make_default = {"xdg-mime", "default", "ombrix-desktop-handler.desktop",
                                                 "x-scheme-handler/ombrix"};
  using Commands = std::vector<std::vector<std::string>>;
  // The first flag asks for the database update, the second for making the entry the default. With
  // both set the update comes first; with neither, the list of commands is empty.
  EXPECT_EQ(scheme_registration_commands("/home/u/.local/share/applications", true, true),
            (Commands{update, make_default}));
  EXPECT_EQ(scheme_registration_commands("/home/u/.local/share/applications", true, false), (Commands{update}));
  EXPECT_EQ(scheme_registration_commands("/home/u/.local/share/applications", false, true),
            (Commands{make_default}));
  EXPECT_EQ(scheme_registration_commands("/home/u/.local/share/applications", false, false), Commands{});
}

TEST(SchemeRegistration, TheCacheListsTheHandlerOnlyUnderTheSchemesTypeInItsGroup) {
  struct Case {
    const char* name;
    const char* cache;
    bool listed;
  };
  // The handler counts at any place in the list, as the second row shows, but the group and the
  // type must both match: the last two rows name the right handler under x-scheme-handler/http and
  // in [Other].
  const Case cases[] = {
      {"as update-desktop-database writes it",
       "[MIME Cache]\ntext/plain=gedit.desktop;\nx-scheme-handler/ombrix=ombrix-desktop-handler.desktop;\n", true},
      {"beside another handler", "[MIME Cache]\nx-scheme-handler/ombrix=a.desktop;ombrix-desktop-handler.desktop;\n",
       true},
      {"no cache", "", false},
      {"another handler only", "[MIME Cache]\nx-scheme-handler/ombrix=a.desktop;\n", false},
      {"under another type", "[MIME Cache]\nx-scheme-handler/http=ombrix-desktop-handler.desktop;\n", false},
      {"in another group", "[Other]\nx-scheme-handler/ombrix=ombrix-desktop-handler.desktop;\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(cache_lists_handler(c.cache), c.listed);
  }
}

TEST(SchemeRegistration, TheDefaultIsInPlaceWhenTheFirstListNamingOneNamesTheEntryFirst) {
  const std::string ours = "[Default Applications]\nx-scheme-handler/ombrix=ombrix-desktop-handler.desktop\n";
  const std::string theirs = "[Default Applications]\nx-scheme-handler/ombrix=other.desktop;\n";
  // Names another program for the scheme, but under Added Associations, which does not set a
  // default.
  const std::string unrelated = "[Default Applications]\ntext/html=firefox.desktop\n[Added Associations]\n"
                                "x-scheme-handler/ombrix=other.desktop;\n";
  struct Case {
    const char* name;
    std::vector<std::string> lists;
    bool in_place;
  };
  // The first list with a non-empty default for the type decides, and there only its first name
  // counts. {theirs, ours} is therefore false and {ours, theirs} true, while {unrelated, ours}
  // falls through to the second list.
  const Case cases[] = {
      {"as xdg-mime writes it", {"", ours}, true},
      {"ours behind a list that names nothing for the type", {unrelated, ours}, true},
      {"a list before ours names another", {theirs, ours}, false},
      {"ours before one that names another", {ours, theirs}, true},
      {"ours second in the list", {"[Default Applications]\nx-scheme-handler/ombrix=other.desktop;"
                                   "ombrix-desktop-handler.desktop;\n"},
       false},
      {"an empty value names nothing", {"[Default Applications]\nx-scheme-handler/ombrix=\n", ours}, true},
      {"no list names one", {"", unrelated}, false},
      {"no lists", {}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(default_handler_in_place(c.lists), c.in_place);
  }
}

TEST(SchemeRegistration, MimeappsListsFollowTheDesktopsAndTheDirectoriesInOrder) {
  MimeappsDirs dirs;
  dirs.config_home = "/home/u/.config";
  // Splits at the colons into /etc/xdg, an empty part and relative. Only the absolute path appears
  // in the result.
  dirs.config_dirs = "/etc/xdg::relative";
  dirs.data_home = "/home/u/.local/share";
  dirs.data_dirs = "/usr/share";
  dirs.current_desktop = "ubuntu:GNOME";
  // Four directories with three names each give twelve paths. In each directory the desktops come
  // first, in the order of current_desktop and in lower case, then the plain name; the data
  // directories gain an applications folder, the config ones do not.
  EXPECT_EQ(mimeapps_lists(dirs), (std::vector<std::filesystem::path>{
                                      "/home/u/.config/ubuntu-mimeapps.list",
                                      "/home/u/.config/gnome-mimeapps.list",
                                      "/home/u/.config/mimeapps.list",
                                      "/etc/xdg/ubuntu-mimeapps.list",
                                      "/etc/xdg/gnome-mimeapps.list",
                                      "/etc/xdg/mimeapps.list",
                                      "/home/u/.local/share/applications/ubuntu-mimeapps.list",
                                      "/home/u/.local/share/applications/gnome-mimeapps.list",
                                      "/home/u/.local/share/applications/mimeapps.list",
                                      "/usr/share/applications/ubuntu-mimeapps.list",
                                      "/usr/share/applications/gnome-mimeapps.list",
                                      "/usr/share/applications/mimeapps.list",
                                  }));
}

TEST(SchemeRegistration, AnInstalledEntryHandlesLinksWhenItsMimeTypeListsTheScheme) {
  struct Case {
    const char* name;
    const char* entry;
    std::optional<std::string> program;
  };
  // The result is the first word of Exec, given only when the entry's own group lists exactly the
  // scheme's type. The order of the keys and a missing final semicolon do not matter. The type
  // ending in ombrixx guards against matching by prefix, and a quoted program yields nothing even
  // though its type fits.
  const Case cases[] = {
      {"the packaged entry", "[Desktop Entry]\nExec=ombrix-desktop %u\nMimeType=x-scheme-handler/ombrix;\n",
       "ombrix-desktop"},
      {"an absolute program",
       "[Desktop Entry]\nMimeType=text/plain;x-scheme-handler/ombrix\nExec=/opt/o/ombrix-desktop %u\n",
       "/opt/o/ombrix-desktop"},
      {"no MimeType (an older entry)", "[Desktop Entry]\nExec=ombrix-desktop\n", std::nullopt},
      {"another scheme only", "[Desktop Entry]\nExec=ombrix-desktop %u\nMimeType=x-scheme-handler/ombrixx;\n",
       std::nullopt},
      {"the type in another group",
       "[Desktop Entry]\nExec=ombrix-desktop\n[Desktop Action x]\nMimeType=x-scheme-handler/ombrix;\n", std::nullopt},
      {"a quoted program", "[Desktop Entry]\nExec=\"/a b/ombrix-desktop\" %u\nMimeType=x-scheme-handler/ombrix;\n",
       std::nullopt},
      {"no Exec", "[Desktop Entry]\nMimeType=x-scheme-handler/ombrix;\n", std::nullopt},
      {"no file", "", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(installed_handler_program(c.entry), c.program);
  }
}

TEST(SchemeRegistration, ForgettingTakesOnlyTheHandlerOutOfTheDesktopsLists) {
  struct Case {
    const char* name;
    const char* list;
    std::optional<std::string> after;
  };
  // nullopt means that the list needs no change, which differs from an empty text to write back.
  // Where other handlers share the key, only ours is taken out: ours;other.desktop; becomes
  // other.desktop;. Where ours was the sole one the whole line goes, but its group header stays.
  // Removed Associations is left as it is even though it names the handler.
  const Case cases[] = {
      {"the default alone",
       "[Default Applications]\ntext/html=firefox.desktop\nx-scheme-handler/ombrix=ombrix-desktop-handler.desktop\n",
       "[Default Applications]\ntext/html=firefox.desktop\n"},
      {"beside another handler, in both groups",
       "[Added Associations]\nx-scheme-handler/ombrix=ombrix-desktop-handler.desktop;other.desktop;\n"
       "[Default Applications]\nx-scheme-handler/ombrix = ombrix-desktop-handler.desktop;\n",
       "[Added Associations]\nx-scheme-handler/ombrix=other.desktop;\n[Default Applications]\n"},
      {"another program's default stays", "[Default Applications]\nx-scheme-handler/ombrix=other.desktop\n",
       std::nullopt},
      {"the key in another group stays",
       "[Removed Associations]\nx-scheme-handler/ombrix=ombrix-desktop-handler.desktop\n", std::nullopt},
      {"an empty list", "", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(without_scheme_handler(c.list), c.after);
  }
}

}  // namespace
}  // namespace ombrix::window
