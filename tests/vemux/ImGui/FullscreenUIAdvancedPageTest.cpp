// The advanced page: its clamping rows in both directions (a choice to the three stored switches,
// stored switches to the mode shown), the rows that appear with advanced settings, and PINE.
#include "SettingsPagesIIFixture.h"

#include "common/SettingsWrapper.h"
#include "vemux/Config/Config.h"
#include "vemux/ImGui/FullscreenUISettingsPages.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>

namespace {

struct Unit
{
  const char* row;
  std::array<const char*, 3> keys; // in the order the choice writes them
  std::array<const char*, 4> modes;
};

const Unit kUnits[] = {
  {"\uF149 Clamping Mode",
   {"fpuFullMode", "fpuExtraOverflow", "fpuOverflow"},
   {"None", "Normal (Default)", "Extra + Preserve Sign", "Full"}},
  {"\uF149 VU0 Clamping Mode",
   {"vu0SignOverflow", "vu0ExtraOverflow", "vu0Overflow"},
   {"None", "Normal (Default)", "Extra", "Extra + Preserve Sign"}},
  {"\uF149 VU1 Clamping Mode",
   {"vu1SignOverflow", "vu1ExtraOverflow", "vu1Overflow"},
   {"None", "Normal (Default)", "Extra", "Extra + Preserve Sign"}},
};

constexpr const char* kSection = "EmuCore/CPU/Recompiler";

class AdvancedPageTest : public SettingsPagesTest
{
protected:
  AdvancedPageTest()
  {
    screen = Page(FullscreenUI::DrawAdvancedSettingsPage);
    base->SetBoolValue("UI", "ShowAdvancedSettings", true);
  }

  // The landed getters' mode; VU1 has none of its own, so VU0's reads VU1's bits.
  static uint32_t GetterMode(const Unit& unit, const VemuxConfig::RecompilerOptions& options)
  {
    if (&unit == &kUnits[0])
      return options.FPUClampMode();
    if (&unit == &kUnits[1])
      return options.VU0ClampMode();
    VemuxConfig::RecompilerOptions vu1;
    vu1.vu0Overflow = options.vu1Overflow;
    vu1.vu0ExtraOverflow = options.vu1ExtraOverflow;
    vu1.vu0SignOverflow = options.vu1SignOverflow;
    return vu1.VU0ClampMode();
  }

  static std::vector<std::string> Keys(SettingsInterface* layer)
  {
    std::vector<std::string> keys;
    for (const auto& [key, value] : layer->ReadKeyValueList(kSection))
      keys.push_back(key);
    return keys;
  }
};

TEST_F(AdvancedPageTest, EachClampingChoiceStoresThreeSwitchesOrDeletesThem)
{
  // Mode m stores (first, extra, overflow).
  const std::array<std::array<bool, 3>, 4> stored = {{
    {false, false, false},
    {false, false, true},
    {false, true, true},
    {true, true, true},
  }};
  for (const bool game : {false, true})
  {
    for (const Unit& unit : kUnits)
    {
      SettingsInterface* layer = game ? OpenGameLayer() : base;
      if (game)
      {
        // "Use Global Setting" deletes all three.
        for (const char* key : unit.keys)
          layer->SetBoolValue(kSection, key, true);
        Pick(unit.row, 0);
        EXPECT_EQ(Keys(layer), std::vector<std::string>{}) << unit.row;
        EXPECT_TRUE(State().settings_dirty.game);
      }
      for (int mode = 0; mode < 4; ++mode)
      {
        SCOPED_TRACE(fmt::format("{} game={} mode={}", unit.row, game, mode));
        for (const char* key : unit.keys)
          layer->DeleteValue(kSection, key);
        State().settings_dirty.base = State().settings_dirty.game = false;
        Pick(unit.row, mode + (game ? 1 : 0));
        // The game's file keeps the order of writing (the base layer in memory keeps none).
        std::vector<std::string> keys = Keys(layer);
        if (!game)
          std::sort(keys.begin(), keys.end(), [&](const std::string& a, const std::string& b) {
            return std::find(unit.keys.begin(), unit.keys.end(), a) < std::find(unit.keys.begin(), unit.keys.end(), b);
          });
        EXPECT_EQ(keys, std::vector<std::string>(unit.keys.begin(), unit.keys.end()));
        for (size_t i = 0; i < 3; ++i)
          EXPECT_EQ(StoredBool(layer, kSection, unit.keys[i]), stored[mode][i]) << unit.keys[i];
        EXPECT_EQ(game ? State().settings_dirty.game.load() : State().settings_dirty.base.load(), true);
        EXPECT_EQ(Marked(unit.row), unit.modes[mode]);
      }
      if (!game)
        BaseLayer().Clear(), base->SetBoolValue("UI", "ShowAdvancedSettings", true);
    }
  }
  // What the choices wrote, read back from the saved game file.
  const std::string saved = Saved(*State().game_settings_layer);
  EXPECT_NE(saved.find("EmuCore/CPU/Recompiler/vu1SignOverflow=true"), std::string::npos) << saved;
}

TEST_F(AdvancedPageTest, StoredSwitchesShowTheirMode)
{
  // Every combination of absent, off and on for the three switches, hand-written.
  const char* const states[] = {nullptr, "false", "true"};
  for (const Unit& unit : kUnits)
  {
    for (int combination = 0; combination < 27; ++combination)
    {
      std::string text = "[EmuCore/CPU/Recompiler]\n";
      std::array<const char*, 3> values{};
      for (int i = 0, c = combination; i < 3; ++i, c /= 3)
      {
        values[i] = states[c % 3];
        if (values[i])
          text += fmt::format("{} = {}\n", unit.keys[i], values[i]);
      }
      SCOPED_TRACE(unit.row + std::string("\n") + text);

      // Global settings: the landed getters' reading of the same file is the mode shown.
      BaseLayerFrom(text + "[UI]\nShowAdvancedSettings = true\n");
      State().game_settings_layer.reset();
      INISettingsInterface written(dir.File("written.ini"));
      ASSERT_TRUE(written.ReadFile());
      VemuxConfig::RecompilerOptions options;
      SettingsLoadWrapper wrap(written);
      options.SyncSettings(wrap);
      const uint32_t getter_mode = GetterMode(unit, options);
      EXPECT_EQ(Marked(unit.row), unit.modes[getter_mode]);

      // A game's layer: the same, except that without the overflow switch (and no stronger
      // switch on) it has no mode of its own.
      GameLayerFrom(text);
      const bool own_mode = (values[0] && std::string(values[0]) == "true") ||
                            (values[1] && std::string(values[1]) == "true") || values[2];
      EXPECT_EQ(Marked(unit.row), own_mode ? unit.modes[getter_mode] : kUseGlobal);
    }
  }
  // The example of a game that turns clamping off with one switch.
  GameLayerFrom("[EmuCore/CPU/Recompiler]\nfpuOverflow = false\n");
  EXPECT_EQ(Marked(kUnits[0].row), "None");
}

TEST_F(AdvancedPageTest, AdvancedRowsAppearWithTheSwitchAndPineSlotFollowsPine)
{
  const std::string show = "\uF780 Show Advanced Settings";
  BaseLayer().Clear();
  const float logging_only = PageHeight();
  EXPECT_FALSE(RowOpens(kUnits[0].row));
  Press("page", show);
  EXPECT_EQ(StoredBool(base, "UI", "ShowAdvancedSettings"), true);
  const float all = PageHeight();
  EXPECT_GT(all, logging_only * 5);
  EXPECT_TRUE(RowOpens(kUnits[0].row));

  // PINE: the slot row is drawn but ignores presses while PINE is off.
  const std::string pine = "\uF6FF Enable PINE", slot = "\uF6FF PINE Slot";
  EXPECT_FALSE(ValueOpens(slot));
  Press("page", pine);
  EXPECT_EQ(StoredBool(base, "EmuCore", "EnablePINE"), true);
  EXPECT_TRUE(ValueOpens(slot));

  // Rows of each kind write their keys.
  EXPECT_TRUE(RowSwitches(base, "\uF2DB Enable Recompiler##iop", kSection, "EnableIOP"));
  EXPECT_TRUE(RowSwitches(base, "\uF120 System Console", "Logging", "EnableSystemConsole"));
  Pick("\uE097 Rounding Mode", 1);
  EXPECT_EQ(Stored(base, "EmuCore/CPU", "FPU.Roundmode"), "1");
  Pick("\uF49E Compression Method", 0);
  EXPECT_EQ(Stored(base, "EmuCore", "SavestateCompressionType"), "0");

  // A game's settings: no "Show Advanced Settings" row, the base layer's flag still counts, and
  // the game's own PINE switch enables its slot row.
  SettingsInterface* game = OpenGameLayer();
  EXPECT_LT(PageHeight(), all);
  base->SetBoolValue("EmuCore", "EnablePINE", false);
  EXPECT_FALSE(ValueOpens(slot));
  game->SetBoolValue("EmuCore", "EnablePINE", true);
  EXPECT_TRUE(ValueOpens(slot));
  EXPECT_EQ(Marked(kUnits[1].row), kUseGlobal);
}

} // namespace
