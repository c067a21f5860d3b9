// The audio page: its three named choices in the global and a game's settings, names that name
// nothing, the rows that write numbers and switches, and the latency row that minimal latency hides.
#include "SettingsPagesIIFixture.h"

#include "vemux/ImGui/FullscreenUISettingsPages.h"
#include "common/SettingsWrapper.h"
#include "vemux/SPU2/AudioStream.h"

namespace {

const std::string kBackend = "\uF026 Backend";
const std::string kExpansion = "\u2367 Expansion Mode";
const std::string kSync = "\uE4BB Synchronization";
const std::string kLatency = "\uE06F Output Latency";
const std::string kMinimal = "\uF2F2 Minimal Output Latency";
const std::string kMute = "\uF6A9 Mute All Sound";

struct EnumRow
{
  const std::string& row;
  const char* key;
  std::vector<std::string> shown;
  std::vector<std::string> stored;
  size_t default_index;
};

const std::vector<EnumRow>& EnumRows()
{
  static const std::vector<EnumRow> rows = {
    {kBackend, "Backend", {"Null (No Output)", "Cubeb", "SDL"}, {"Null", "Cubeb", "SDL"}, 1},
    {kExpansion,
     "ExpansionMode",
     {"Disabled (Stereo)", "Stereo with LFE", "Quadraphonic", "Quadraphonic with LFE", "5.1 Surround",
      "7.1 Surround"},
     {"Disabled", "StereoLFE", "Quadraphonic", "QuadraphonicLFE", "Surround51", "Surround71"},
     0},
    {kSync, "SyncMode", {"Disabled (Noisy)", "TimeStretch (Recommended)"}, {"Disabled", "TimeStretch"}, 1},
  };
  return rows;
}

class AudioPageTest : public SettingsPagesTest
{
protected:
  AudioPageTest() { screen = Page(FullscreenUI::DrawAudioSettingsPage); }

  static std::vector<std::string> WithMark(std::vector<std::string> labels, size_t marked)
  {
    if (marked < labels.size())
      labels[marked] += " *";
    return labels;
  }
};

TEST_F(AudioPageTest, ChoicesListTheirValuesAndStoreTheirNames)
{
  for (const EnumRow& e : EnumRows())
  {
    SCOPED_TRACE(e.row);
    // Global settings: the values alone, the default marked without a key.
    State().game_settings_layer.reset();
    EXPECT_EQ(Options(e.row), WithMark(e.shown, e.default_index));
    for (size_t i = 0; i < e.stored.size(); ++i)
    {
      Pick(e.row, static_cast<int>(i));
      EXPECT_EQ(Stored(base, "SPU2/Output", e.key), e.stored[i]);
      EXPECT_EQ(Marked(e.row), e.shown[i]);
    }
    // A stored name that names nothing (names are exact, case included) marks nothing.
    base->SetStringValue("SPU2/Output", e.key, "cubeb");
    EXPECT_EQ(Options(e.row), e.shown);

    // A game's settings: "Use Global Setting" first, marked while the game holds no name.
    SettingsInterface* game = OpenGameLayer();
    std::vector<std::string> with_global = e.shown;
    with_global.insert(with_global.begin(), kUseGlobal);
    EXPECT_EQ(Options(e.row), WithMark(with_global, 0));
    for (size_t i = 0; i < e.stored.size(); ++i)
    {
      Pick(e.row, static_cast<int>(i + 1));
      EXPECT_EQ(Stored(game, "SPU2/Output", e.key), e.stored[i]);
      EXPECT_EQ(Stored(base, "SPU2/Output", e.key), "cubeb") << "global untouched";
    }
    EXPECT_TRUE(State().settings_dirty.game);
    Pick(e.row, 0);
    EXPECT_EQ(Stored(game, "SPU2/Output", e.key), std::nullopt);
    game->SetStringValue("SPU2/Output", e.key, "Nothing");
    EXPECT_EQ(Options(e.row), with_global);
    // Dismissing the pop-up writes nothing.
    Press("page", e.row);
    Escape();
    EXPECT_EQ(Stored(game, "SPU2/Output", e.key), "Nothing");
  }
}

TEST_F(AudioPageTest, NameFunctionsMatchTheStoredNames)
{
  for (const EnumRow& e : EnumRows())
  {
    for (size_t i = 0; i < e.stored.size() && e.key != std::string("SyncMode"); ++i)
    {
      if (e.key == std::string("Backend"))
      {
        EXPECT_EQ(AudioStream::BackendNameOf(static_cast<AudioBackend>(i)), e.stored[i]);
        EXPECT_EQ(AudioStream::BackendFromName(e.stored[i]), static_cast<AudioBackend>(i));
        EXPECT_EQ(AudioStream::BackendDisplayNameOf(static_cast<AudioBackend>(i)), e.shown[i]);
      }
      else
      {
        EXPECT_EQ(AudioStream::ExpansionModeNameOf(static_cast<AudioExpansionMode>(i)), e.stored[i]);
        EXPECT_EQ(AudioStream::ExpansionModeFromName(e.stored[i]), static_cast<AudioExpansionMode>(i));
        EXPECT_EQ(AudioStream::ExpansionModeDisplayNameOf(static_cast<AudioExpansionMode>(i)), e.shown[i]);
      }
    }
  }
  EXPECT_EQ(AudioStream::ExpansionModeNameOf(static_cast<AudioExpansionMode>(6)), std::string());
  EXPECT_EQ(AudioStream::ExpansionModeDisplayNameOf(static_cast<AudioExpansionMode>(6)), std::string());
  EXPECT_EQ(AudioStream::BackendDisplayNameOf(static_cast<AudioBackend>(3)), std::string());
  EXPECT_EQ(AudioStream::ExpansionModeFromName("surround51"), std::nullopt);
  EXPECT_EQ(AudioStream::ExpansionModeFromName(""), std::nullopt);

  // What the stream parameters read back from a stored name.
  base->SetStringValue("SPU2/Output", "ExpansionMode", "QuadraphonicLFE");
  AudioOutputParameters parameters;
  SettingsLoadWrapper wrap(*base);
  parameters.Load(wrap, "SPU2/Output");
  EXPECT_EQ(parameters.ExpansionMode, AudioExpansionMode::QuadraphonicLFE);
}

TEST_F(AudioPageTest, MinimalLatencyHidesTheLatencyRow)
{
  EXPECT_TRUE(ValueOpens(kLatency));
  const float with_latency = PageHeight();
  Press("page", kMinimal);
  EXPECT_EQ(StoredBool(base, "SPU2/Output", "OutputLatencyMinimal"), true);
  const float without = PageHeight();
  EXPECT_LT(without, with_latency);

  // A game's settings follow the global value until the game holds its own.
  SettingsInterface* game = OpenGameLayer();
  EXPECT_EQ(PageHeight(), without);
  game->SetBoolValue("SPU2/Output", "OutputLatencyMinimal", false);
  EXPECT_EQ(PageHeight(), with_latency);
  EXPECT_TRUE(ValueOpens(kLatency));

  Press("page", kMute);
  EXPECT_EQ(StoredBool(game, "SPU2/Output", "OutputMuted"), true);
  EXPECT_EQ(StoredBool(base, "SPU2/Output", "OutputMuted"), std::nullopt);
  EXPECT_EQ(Saved(*game), "SPU2/Output/OutputLatencyMinimal=false\nSPU2/Output/OutputMuted=true\n");
}

} // namespace
