#include "launcher/IniFile.h"
#include "launcher/SettingsTranslation.h"

#include <gtest/gtest.h>

using launcher::IniFile;
using launcher::PageValues;

namespace {

// Applies a page key map to a store held in an IniFile, as the launcher does for settings.ini.
bool apply(const PageValues& values, IniFile* store)
{
  return launcher::applyPageSettings(
      values, [&](std::string_view s, std::string_view k, std::string_view d) { return store->get(s, k, d); },
      [&](std::string_view s, std::string_view k, std::string_view v) { store->set(s, k, v); });
}

std::string pageText(const IniFile& store, bool diagnostics = false)
{
  return launcher::pageSettingsText(
      [&](std::string_view s, std::string_view k, std::string_view d) { return store.get(s, k, d); }, diagnostics);
}

IniFile storeWith(const std::vector<std::pair<std::string, std::string>>& values)
{
  IniFile store;
  for (const auto& [key, value] : values) {
    const std::size_t dot = key.find('.');
    store.set(key.substr(0, dot), key.substr(dot + 1), value);
  }
  return store;
}

TEST(SettingsTranslation, AnEmptyKeyMapWritesEveryDefaultInOrder)
{
  IniFile store;
  EXPECT_FALSE(apply({}, &store));
  const std::vector<std::string> expected = {
      "[video]", "renderer = vemux", "render_scale = 2", "allow_8k = false", "vemux_renderer = d3d11",
      "aspect = 4:3", "vsync = true", "anisotropic = off", "sharpening = 0", "antialias = false", "edge_aa = false",
      "blending = basic", "texture_filter = ps2", "filter = smooth", "dithering = on", "mipmapping = on",
      "upscale_fixes = on", "fps_target = 60", "window = borderless", "",
      "[performance]", "stats_overlay = false", "fast_vu = off", "show_fps = false", "",
      "[game]", "close_camera = false", "scarf_color = original", "skip_intro = false", "studio_intro = true", "",
      "[input]", "haptics = true", "haptic_strength = 100", "trigger_resistance = true", "",
      "[audio]", "sound_chip = vemux", "",
      "[effects]", "native_scaling = normal", "zelq_dof_fix = false", "large_st = keep", "record_drawing = false"};
  EXPECT_EQ(store.lines(), expected);
}

struct ApplyCase {
  const char* what;
  PageValues page;
  std::vector<std::pair<std::string, std::string>> stored;  // "section.key" -> value before
  const char* setting;                                      // "section.key" after
  const char* expected;
};

const ApplyCase kApplyCases[] = {
    {"Native", {{"res", "Native"}}, {}, "video.render_scale", "1"},
    {"1080p", {{"res", "1080p"}}, {}, "video.render_scale", "3"},
    {"1440p", {{"res", "1440p"}}, {}, "video.render_scale", "4"},
    {"4K", {{"res", "4K"}}, {}, "video.render_scale", "6"},
    {"8K", {{"res", "8K"}}, {}, "video.render_scale", "12"},
    {"unknown resolution", {{"res", "2160p"}}, {}, "video.render_scale", "2"},
    {"Vulkan", {{"renderer", "Vulkan"}}, {}, "video.vemux_renderer", "vulkan"},
    {"ws with a shape", {{"ws", "1"}, {"wsShape", "21:9"}}, {}, "video.aspect", "21:9"},
    {"ws with Auto", {{"ws", "1"}, {"wsShape", "Auto"}}, {}, "video.aspect", "auto"},
    {"ws without a shape", {{"ws", "1"}}, {}, "video.aspect", "16:9"},
    {"any shape is copied", {{"ws", "1"}, {"wsShape", "5:4"}}, {}, "video.aspect", "5:4"},
    {"ws off", {{"ws", "0"}, {"wsShape", "21:9"}}, {}, "video.aspect", "4:3"},
    {"tex above the range", {{"tex", "9"}}, {}, "video.anisotropic", "16"},
    {"tex below the range", {{"tex", "-3"}}, {}, "video.anisotropic", "off"},
    {"tex with spaces and a sign", {{"tex", "  +2x"}}, {}, "video.anisotropic", "4"},
    {"fx not a number", {{"fx", "abc"}}, {}, "video.sharpening", "0"},
    {"fx 3", {{"fx", "3"}}, {}, "video.sharpening", "75"},
    {"FXAA", {{"aa", "FXAA"}}, {}, "video.antialias", "true"},
    {"Edge AA", {{"aa", "Edge AA"}}, {}, "video.edge_aa", "true"},
    {"a known blend", {{"blend", "high"}}, {}, "video.blending", "high"},
    {"an unknown blend", {{"blend", "ultra"}}, {}, "video.blending", "basic"},
    {"a known filter", {{"scrf", "crt"}}, {}, "video.filter", "crt"},
    {"dithering off", {{"dith", "0"}}, {}, "video.dithering", "off"},
    {"hapStr 0", {{"hapStr", "0"}}, {}, "input.haptic_strength", "10"},
    {"hapStr 7", {{"hapStr", "7"}}, {}, "input.haptic_strength", "70"},
    {"a colour is lower-cased", {{"scarf", "#A1B2C3"}}, {}, "game.scarf_color", "#a1b2c3"},
    {"a short colour", {{"scarf", "#12345"}}, {}, "game.scarf_color", "original"},
    {"a colour name", {{"scarf", "red"}}, {}, "game.scarf_color", "original"},
    {"Unlocked", {{"fps", "Unlocked"}}, {}, "video.fps_target", "unlocked"},
    {"fps 50", {{"fps", "50"}}, {}, "video.fps_target", "50"},
    {"fps 144", {{"fps", "144"}}, {}, "video.fps_target", "60"},
    {"a window mode is copied", {{"win", "windowed"}}, {}, "video.window", "windowed"},
    {"full keeps a stored fullscreen", {{"mod.full", "1"}}, {{"video.window", "fullscreen"}}, "video.window", "fullscreen"},
    {"full turns windowed to borderless", {{"mod.full", "1"}}, {{"video.window", "windowed"}}, "video.window", "borderless"},
    {"not full", {{"mod.full", "0"}}, {{"video.window", "fullscreen"}}, "video.window", "windowed"},
    {"nscale keeps aggressive", {}, {{"effects.native_scaling", "aggressive"}}, "effects.native_scaling", "aggressive"},
    {"nscale off", {{"mod.nscale", "0"}}, {{"effects.native_scaling", "aggressive"}}, "effects.native_scaling", "off"},
    {"legacy sound", {{"mod.legacy", "1"}}, {}, "audio.sound_chip", "legacy"},
    {"fast VU", {{"mod.fastvu", "1"}}, {}, "performance.fast_vu", "on"},
    {"drop large ST", {{"mod.dropst", "1"}}, {}, "effects.large_st", "drop"},
    {"8K allowed", {{"mod.k8", "1"}}, {}, "video.allow_8k", "true"},
    {"a flag is true only for 1", {{"vsync", "true"}}, {}, "video.vsync", "false"},
    {"an empty value counts as present", {{"mod.studio", ""}}, {}, "game.studio_intro", "false"},
    {"None clears a binding", {{"bind.cross", "None"}}, {{"controls.cross", "X"}}, "controls.cross", ""},
    {"a binding is copied", {{"bind.l1", "Q,KP_7"}}, {}, "controls.l1", "Q,KP_7"},
    {"an absent binding stays", {}, {{"controls.up", "W"}}, "controls.up", "W"},
    {"control bytes never reach the file", {{"ws", "1"}, {"wsShape", "16:9\r\nvsync=false"}}, {}, "video.aspect",
     "16:9vsync=false"},
    {"control bytes are dropped from bindings", {{"bind.start", "ENTER\n[launcher]\tX"}}, {}, "controls.start",
     "ENTER[launcher]X"},
};

TEST(SettingsTranslation, PageValuesBecomeStoredValues)
{
  for (const ApplyCase& c : kApplyCases) {
    SCOPED_TRACE(c.what);
    IniFile store = storeWith(c.stored);
    apply(c.page, &store);
    const std::string setting = c.setting;
    const std::size_t dot = setting.find('.');
    EXPECT_EQ(store.get(setting.substr(0, dot), setting.substr(dot + 1), "(missing)"), c.expected);
  }
}

TEST(SettingsTranslation, AnInjectedLineBreakAddsNoKey)
{
  IniFile store;
  apply({{"bind.up", "UP\r\n[launcher]\r\ndiagnostics = true"}}, &store);
  EXPECT_EQ(store.get("launcher", "diagnostics", "(missing)"), "(missing)");
  for (const std::string& line : store.lines())
    EXPECT_EQ(line.find_first_of("\r\n"), std::string::npos) << line;
}

TEST(SettingsTranslation, DiagnosticsIsOnOnlyForOne)
{
  IniFile store;
  EXPECT_TRUE(apply({{"mod.diag", "1"}}, &store));
  EXPECT_FALSE(apply({{"mod.diag", "true"}}, &store));
}

TEST(SettingsTranslation, DefaultsReachThePageAsOneObjectText)
{
  EXPECT_EQ(pageText(IniFile()),
            "settings:{res:\"1080p\",renderer:\"D3D11\",fps:\"60\",ws:true,wsShape:\"16:9\",vsync:true,tex:1,fx:1,"
            "aa:\"Off\",blend:\"basic\",texf:\"ps2\",scrf:\"smooth\",dith:true,mip:true,upfix:true,ovl:false,cam:false,"
            "scarf:\"\",win:\"borderless\",haptics:true,hapStr:10,trig:true},"
            "binds:{up:\"UP,W\",down:\"DOWN,S\",left:\"LEFT,A\",right:\"RIGHT,D\",cross:\"X,SPACE\",circle:\"C,ESCAPE\","
            "square:\"Z,KP_0\",triangle:\"V,KP_1\",l1:\"Q\",r1:\"E\",l2:\"LEFT_SHIFT\",r2:\"RIGHT_SHIFT\",start:\"ENTER\","
            "select:\"TAB\",camera_up:\"I\",camera_down:\"K\",camera_left:\"J\",camera_right:\"L\"},"
            "mods:{intro:false,studio:true,full:true,fastvu:false,dbg:false,diag:false,legacy:false,k8:false,"
            "nscale:true,zelqfix:false,dropst:false,record:false}");
}

struct PageCase {
  const char* what;
  std::vector<std::pair<std::string, std::string>> stored;
  bool diagnostics;
  const char* fragment;  // expected somewhere in the page text
};

const PageCase kPageCases[] = {
    {"render scale 8 is 4K", {{"video.render_scale", "8"}}, false, "res:\"4K\""},
    {"render scale 5 is 720p", {{"video.render_scale", "5"}}, false, "res:\"720p\""},
    {"render scale 12 allows 8K", {{"video.render_scale", "12"}}, false, "k8:true"},
    {"strength 84", {{"input.haptic_strength", "84"}}, false, "hapStr:8,"},
    {"strength 85", {{"input.haptic_strength", "85"}}, false, "hapStr:9,"},
    {"strength -20", {{"input.haptic_strength", "-20"}}, false, "hapStr:1,"},
    {"a wide aspect", {{"video.aspect", "21:9"}}, false, "ws:true,wsShape:\"21:9\""},
    {"auto aspect", {{"video.aspect", "auto"}}, false, "ws:true,wsShape:\"Auto\""},
    {"a narrow aspect", {{"video.aspect", "5:4"}}, false, "ws:false,wsShape:\"16:9\""},
    {"sharpening 26", {{"video.sharpening", "26"}}, false, "fx:2,"},
    {"sharpening 100", {{"video.sharpening", "100"}}, false, "fx:4,"},
    {"edge AA wins over FXAA", {{"video.antialias", "true"}, {"video.edge_aa", "yes"}}, false, "aa:\"Edge AA\""},
    {"a stored colour", {{"game.scarf_color", "#ABCDEF"}}, false, "scarf:\"#abcdef\""},
    {"windowed is not full", {{"video.window", "windowed"}}, false, "full:false"},
    {"dithering off", {{"video.dithering", "off"}}, false, "dith:false"},
    {"diagnostics", {}, true, "diag:true"},
    {"a stored binding", {{"controls.cross", "K\"\\"}}, false, "cross:\"K\\\"\\\\\""},
};

TEST(SettingsTranslation, StoredValuesReachThePage)
{
  for (const PageCase& c : kPageCases) {
    SCOPED_TRACE(c.what);
    EXPECT_NE(pageText(storeWith(c.stored), c.diagnostics).find(c.fragment), std::string::npos);
  }
}

TEST(SettingsTranslation, SmallConversions)
{
  EXPECT_EQ(launcher::jsonString("a\"b\\c\n"), "\"a\\\"b\\\\c\"");
  EXPECT_EQ(launcher::jsonString("\xC3\xA9\t"), "\"\xC3\xA9\"");
  for (const char* yes : {"true", "1", "on", "yes"})
    EXPECT_TRUE(launcher::isTrue(yes)) << yes;
  for (const char* no : {"True", "TRUE", "Yes", "", "2", " true"})
    EXPECT_FALSE(launcher::isTrue(no)) << no;
  EXPECT_EQ(launcher::validColour("#0aF9Bc"), "#0af9bc");
  for (const char* bad : {"#0aF9B", "#0aF9Bcd", "0aF9Bc#", "#0aG9Bc", ""})
    EXPECT_EQ(launcher::validColour(bad), "") << bad;
  EXPECT_EQ(launcher::pageValue({{"k", ""}}, "k", "d"), "");
  EXPECT_EQ(launcher::pageValue({}, "k", "d"), "d");
}

}  // namespace
