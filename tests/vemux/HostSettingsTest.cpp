#include "vemux/Config/HostSettings.h"

#include "common/MemorySettingsInterface.h"
#include "vemux/Config/LayeredSettingsInterface.h"

#include "IgnoredAssertions.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The process has one base layer; every test here shares it, as the library's users do.
MemorySettingsInterface& InstalledBase()
{
  static MemorySettingsInterface base;
  static const bool installed = [] {
    Host::Internal::SetBaseSettingsLayer(&base);
    return true;
  }();
  (void)installed;
  return base;
}

} // namespace

TEST(HostSettings, SlotsHaveTheirRoles)
{
  MemorySettingsInterface& base = InstalledBase();
  MemorySettingsInterface game;
  MemorySettingsInterface profile;
  auto lock = Host::AcquireSettingsLock();
  LayeredSettingsInterface* view = Host::Internal::LayeredSettings();
  Host::Internal::SetGameSettingsLayer(&game);
  Host::Internal::SetInputProfileLayer(&profile);
  EXPECT_EQ(view->GetLayer(0), nullptr);
  EXPECT_EQ(view->GetLayer(1), &game);
  EXPECT_EQ(view->GetLayer(2), &profile);
  EXPECT_EQ(Host::Internal::InputProfileLayer(), &profile);
  EXPECT_EQ(view->GetLayer(3), nullptr);
  EXPECT_EQ(Host::Internal::CredentialsSettingsLayer(), nullptr);
  EXPECT_EQ(view->GetLayer(4), &base);
  EXPECT_EQ(Host::Internal::BaseSettingsLayer(), &base);
  Host::Internal::SetGameSettingsLayer(nullptr);
  Host::Internal::SetInputProfileLayer(nullptr);
  EXPECT_EQ(view->GetLayer(1), nullptr);
  EXPECT_EQ(view->GetLayer(2), nullptr);
}

TEST(HostSettings, BaseAccessorsSeeOnlyTheBaseAndLayeredOnesSeeAll)
{
  MemorySettingsInterface& base = InstalledBase();
  MemorySettingsInterface game;
  {
    auto lock = Host::AcquireSettingsLock();
    base.Clear();
    base.SetStringValue("EmuCore", "Malformed", "abc");
    base.SetBoolValue("EmuCore", "EnableFastBoot", true);
    base.SetFloatValue("EmuCore", "Ratio", 1.25f);
    base.SetStringList("EmuCore", "Paths", {"x", "y"});
    base.SetStringValue("EmuCore", "Name", "base");
    game.SetBoolValue("EmuCore", "EnableFastBoot", false);
    game.SetIntValue("EmuCore", "Malformed", 3);
    game.SetStringList("EmuCore", "Paths", {"g"});
    game.SetStringValue("EmuCore", "Name", "game");
    Host::Internal::SetGameSettingsLayer(&game);
  }

  EXPECT_EQ(Host::ReadBaseIntSetting("EmuCore", "Malformed", 42), 42);
  EXPECT_EQ(Host::ReadIntSetting("EmuCore", "Malformed", 42), 3);
  EXPECT_TRUE(Host::ReadBaseBoolSetting("EmuCore", "EnableFastBoot", false));
  EXPECT_FALSE(Host::ReadBoolSetting("EmuCore", "EnableFastBoot", true));
  EXPECT_EQ(Host::ReadBaseFloatSetting("EmuCore", "Ratio", 0.0f), 1.25f);
  EXPECT_EQ(Host::ReadBaseFloatSetting("EmuCore", "Missing", 0.5f), 0.5f);
  EXPECT_EQ(Host::ReadBaseStringListSetting("EmuCore", "Paths"), (std::vector<std::string>{"x", "y"}));
  EXPECT_EQ(Host::ReadStringListSetting("EmuCore", "Paths"), (std::vector<std::string>{"g"}));
  EXPECT_EQ(Host::ReadBaseStringSetting("EmuCore", "Name", "none"), "base");
  EXPECT_EQ(Host::ReadStringSetting("EmuCore", "Name", "none"), "game");
  EXPECT_EQ(Host::ReadStringSetting("EmuCore", "Missing", "none"), "none");
  EXPECT_STREQ(Host::ReadBaseSmallStringSetting("EmuCore", "Name", "none").c_str(), "base");
  EXPECT_STREQ(Host::ReadBaseShortStringSetting("EmuCore", "Missing", "none").c_str(), "none");
  EXPECT_STREQ(Host::ReadSmallStringSetting("EmuCore", "Name", "none").c_str(), "game");
  const std::string long_text(300, 'q');
  Host::WriteBaseStringSetting("EmuCore", "Long", long_text.c_str());
  EXPECT_EQ(Host::ReadBaseShortStringSetting("EmuCore", "Long", "").c_str(), long_text);

  Host::WriteBaseBoolSetting("EmuCore", "Written", true);
  EXPECT_TRUE(Host::BaseSettingExists("EmuCore", "Written"));
  EXPECT_EQ(base.ReadStringValue("EmuCore", "Written", ""), "1");
  Host::DeleteBaseSetting("EmuCore", "Written");
  EXPECT_FALSE(Host::BaseSettingExists("EmuCore", "Written"));

  auto lock = Host::AcquireSettingsLock();
  Host::Internal::SetGameSettingsLayer(nullptr);
}

TEST(HostSettings, CredentialsLockIsIndependentOfTheSettingsLock)
{
  auto credentials = Host::AcquireCredentialsLock();
  EXPECT_TRUE(credentials.owns_lock());
  auto settings = Host::AcquireSettingsLock();
  EXPECT_TRUE(settings.owns_lock());
  settings.unlock();
  // An accessor takes the settings lock itself.
  InstalledBase();
  EXPECT_EQ(Host::ReadIntSetting("Nowhere", "Key", 5), 5);
}

TEST(HostSettings, SecondBaseLayerIsReportedAndReplacesTheFirst)
{
  MemorySettingsInterface& base = InstalledBase();
  MemorySettingsInterface other;
  {
    IgnoredAssertions assertions;
    Host::Internal::SetBaseSettingsLayer(&other);
    ASSERT_EQ(assertions.reports().size(), 1u);
    EXPECT_NE(assertions.reports()[0].find("function Host::Internal::SetBaseSettingsLayer ("), std::string::npos);
    EXPECT_NE(assertions.reports()[0].find("\n\nBase layer has already been set\n\n"), std::string::npos);
  }
  EXPECT_EQ(Host::Internal::BaseSettingsLayer(), &other);
  IgnoredAssertions assertions;
  Host::Internal::SetBaseSettingsLayer(&base);
  EXPECT_EQ(Host::Internal::BaseSettingsLayer(), &base);
}
