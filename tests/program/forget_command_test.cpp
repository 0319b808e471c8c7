// --forget-this-computer against the development service: what it tells the
// service, what it removes, what it keeps when the service cannot be reached.

#include "program/forget_command.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>

#include "dev_service.h"
#include "support/parsed_url.h"
#include "support/scratch_dir.h"
#include "work_area.h"

namespace ombrix::program {
namespace {

constexpr std::string_view kToken = "omdev_abcdefghijklmnopqrstuvwxyz0123";

std::string read_text(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

class ForgetCommand : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(service_.start()); }

  ForgetPlace place() const {
    return {testing::parsed_url(service_.origin()), dir_.path() / "data/app.ombrix.desktop/agents.json",
            dir_.path() / "config/autostart/app.ombrix.desktop.desktop",
            dir_.path() / "data/applications/ombrix-desktop-handler.desktop", dir_.path() / "config/mimeapps.list"};
  }

  // Everything a paired computer with Start at Login and a registered handler has.
  void set_up_everything() const {
    dir_.write("data/app.ombrix.desktop/agents.json",
               R"({"device":"dev-7","token":")" + std::string(kToken) + R"("})", 0600);
    dir_.write("config/autostart/app.ombrix.desktop.desktop", "[Desktop Entry]\nExec=ombrix-desktop --background\n");
    dir_.write("data/applications/ombrix-desktop-handler.desktop", "[Desktop Entry]\nExec=ombrix-desktop %u\n");
    dir_.write("config/mimeapps.list",
               "[Default Applications]\ntext/html=firefox.desktop\n"
               "x-scheme-handler/ombrix=ombrix-desktop-handler.desktop\n");
  }

  // Runs the command; its exit status, and what it printed in `printed_`.
  int forget() {
    std::FILE* out = std::tmpfile();
    const int status = forget_this_computer(place(), out);
    std::rewind(out);
    printed_.clear();
    for (int c; (c = std::fgetc(out)) != EOF;) printed_ += static_cast<char>(c);
    std::fclose(out);
    return status;
  }

  testing::ScratchDir dir_;
  devservice::DevService service_;
  std::string printed_;
};

TEST_F(ForgetCommand, UnpairsThenRemovesThePairingTheAutostartEntryAndTheHandler) {
  set_up_everything();
  EXPECT_EQ(forget(), 0);

  const auto unpairs = service_.work().unpairs();
  ASSERT_EQ(unpairs.size(), 1u);
  EXPECT_EQ(unpairs[0].token, kToken);
  const ForgetPlace p = place();
  for (const auto& gone : {*p.pairing_file, *p.autostart_entry, *p.handler_entry}) {
    EXPECT_FALSE(std::filesystem::exists(gone)) << gone;
    EXPECT_NE(printed_.find("Removed " + gone.string()), std::string::npos) << printed_;
  }
  EXPECT_NE(printed_.find("device dev-7"), std::string::npos) << printed_;
  // The person's other defaults stay.
  EXPECT_EQ(read_text(*p.mimeapps_list), "[Default Applications]\ntext/html=firefox.desktop\n");
}

TEST_F(ForgetCommand, KeepsThePairingWhenTheServiceCannotBeReachedAndRemovesTheRest) {
  set_up_everything();
  service_.work().set_fault(devservice::WorkEndpoint::unpair, devservice::Fault::answer(503));
  EXPECT_EQ(forget(), 1);
  const ForgetPlace p = place();
  EXPECT_TRUE(std::filesystem::exists(*p.pairing_file));  // to try again
  EXPECT_FALSE(std::filesystem::exists(*p.autostart_entry));
  EXPECT_FALSE(std::filesystem::exists(*p.handler_entry));
}

TEST_F(ForgetCommand, APairingTheServiceRefusesAlreadyIsRemoved) {
  set_up_everything();
  service_.work().set_fault(devservice::WorkEndpoint::unpair, devservice::Fault::answer(401));
  EXPECT_EQ(forget(), 0);
  EXPECT_FALSE(std::filesystem::exists(*place().pairing_file));
  EXPECT_NE(printed_.find("already forgotten"), std::string::npos) << printed_;
}

TEST_F(ForgetCommand, ADamagedPairingFileIsRemovedWithoutAServiceCall) {
  dir_.write("data/app.ombrix.desktop/agents.json", "{not json", 0600);
  EXPECT_EQ(forget(), 0);
  EXPECT_TRUE(service_.work().unpairs().empty());
  EXPECT_FALSE(std::filesystem::exists(*place().pairing_file));
}

// A pairing made with another service: its token goes to no other service,
// and the file stays for that service's own forget.
TEST_F(ForgetCommand, AnotherServicesPairingIsKeptAndItsTokenNeverSent) {
  set_up_everything();
  const std::string other = R"({"device":"dev-7","origin":"https://other.example","token":")" +
                            std::string(kToken) + R"("})";
  dir_.write("data/app.ombrix.desktop/agents.json", other, 0600);
  EXPECT_EQ(forget(), 1);
  EXPECT_TRUE(service_.work().unpairs().empty());
  EXPECT_EQ(read_text(*place().pairing_file), other);
  EXPECT_FALSE(std::filesystem::exists(*place().autostart_entry)) << "the rest is removed all the same";
}

TEST_F(ForgetCommand, SaysSoWhenThereIsNothingToRemove) {
  EXPECT_EQ(forget(), 0);
  EXPECT_TRUE(service_.requests().empty());
  EXPECT_NE(printed_.find("Nothing to remove"), std::string::npos) << printed_;
}

}  // namespace
}  // namespace ombrix::program
