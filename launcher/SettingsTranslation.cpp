#include "launcher/SettingsTranslation.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>

namespace launcher {

const std::array<Binding, 18> bindingTable = {{
    {"up", "UP,W"},
    {"down", "DOWN,S"},
    {"left", "LEFT,A"},
    {"right", "RIGHT,D"},
    {"cross", "X,SPACE"},
    {"circle", "C,ESCAPE"},
    {"square", "Z,KP_0"},
    {"triangle", "V,KP_1"},
    {"l1", "Q"},
    {"r1", "E"},
    {"l2", "LEFT_SHIFT"},
    {"r2", "RIGHT_SHIFT"},
    {"start", "ENTER"},
    {"select", "TAB"},
    {"camera_up", "I"},
    {"camera_down", "K"},
    {"camera_left", "J"},
    {"camera_right", "L"},
}};

const std::array<SettingDefault, 13> headlessDefaults = {{
    {"video", "renderer", "vemux"},
    {"video", "render_scale", "3"},
    {"video", "vemux_renderer", "d3d11"},
    {"video", "fps_target", "60"},
    {"video", "aspect", "16:9"},
    {"video", "vsync", "true"},
    {"video", "anisotropic", "2"},
    {"video", "sharpening", "20"},
    {"video", "antialias", "false"},
    {"video", "edge_aa", "false"},
    {"video", "window", "borderless"},
    {"audio", "stereo_repair", "copy_left"},
    {"saves", "memcard_folder", "../saves/mc0"},
}};

namespace {

// The C library's atoi reading (leading white space, a sign, digits), with values beyond int
// held at its limits instead of wrapping.
int cAtoi(const std::string& text)
{
  const long v = std::strtol(text.c_str(), nullptr, 10);
  return static_cast<int>(std::clamp<long>(v, INT_MIN, INT_MAX));
}

bool isOneOf(std::string_view value, std::initializer_list<std::string_view> options)
{
  return std::find(options.begin(), options.end(), value) != options.end();
}

const char* boolText(bool value) { return value ? "true" : "false"; }
const char* onOff(bool value) { return value ? "on" : "off"; }

// A page text stored as it stands: control bytes would end the line in settings.ini and start a
// line of the page's choosing, so they are dropped.
std::string storedText(std::string_view text)
{
  std::string out;
  for (const char c : text)
    if (static_cast<unsigned char>(c) >= 0x20)
      out += c;
  return out;
}

std::string renderScaleFromPage(std::string_view res)
{
  if (res == "Native") return "1";
  if (res == "1080p") return "3";
  if (res == "1440p") return "4";
  if (res == "4K") return "6";
  if (res == "8K") return "12";
  return "2";
}

std::string resFromFile(std::string_view scale)
{
  if (scale == "1") return "Native";
  if (scale == "3") return "1080p";
  if (scale == "4") return "1440p";
  if (scale == "12") return "8K";
  if (scale == "6" || scale == "8") return "4K";
  return "720p";
}

std::string fpsFromPage(std::string_view fps)
{
  if (fps == "Unlocked") return "unlocked";
  if (fps == "30" || fps == "50") return std::string(fps);
  return "60";
}

std::string fpsFromFile(std::string_view fps)
{
  if (fps == "unlocked") return "Unlocked";
  if (fps == "30" || fps == "50") return std::string(fps);
  return "60";
}

int texFromFile(std::string_view anisotropic)
{
  if (anisotropic == "2") return 1;
  if (anisotropic == "4") return 2;
  if (anisotropic == "8") return 3;
  if (anisotropic == "16") return 4;
  return 0;
}

int fxFromFile(const std::string& sharpening)
{
  const int v = cAtoi(sharpening);
  if (v <= 0) return 0;
  if (v <= 25) return 1;
  if (v <= 50) return 2;
  if (v <= 75) return 3;
  return 4;
}

// Builds the one-line object text of the page's start-up data.
class ObjectText {
public:
  explicit ObjectText(std::string* out) : out_(out) {}
  void open(std::string_view name) { *out_ += name; *out_ += ":{"; first_ = true; }
  void close() { *out_ += '}'; }
  void string(std::string_view key, std::string_view value) { field(key, jsonString(value)); }
  void boolean(std::string_view key, bool value) { field(key, boolText(value)); }
  void number(std::string_view key, long long value) { field(key, std::to_string(value)); }

private:
  void field(std::string_view key, std::string_view text)
  {
    if (!first_)
      *out_ += ',';
    first_ = false;
    *out_ += key;
    *out_ += ':';
    *out_ += text;
  }
  std::string* out_;
  bool first_ = true;
};

}  // namespace

bool isTrue(std::string_view text)
{
  return isOneOf(text, {"true", "1", "on", "yes"});
}

std::string jsonString(std::string_view text)
{
  std::string out = "\"";
  for (const char c : text) {
    if (c == '"' || c == '\\')
      out += '\\';
    if (static_cast<unsigned char>(c) >= 0x20)
      out += c;
  }
  out += '"';
  return out;
}

std::string validColour(std::string_view text)
{
  if (text.size() != 7 || text[0] != '#')
    return {};
  std::string out = "#";
  for (const char c : text.substr(1)) {
    const char lower = (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
    if (!((lower >= '0' && lower <= '9') || (lower >= 'a' && lower <= 'f')))
      return {};
    out += lower;
  }
  return out;
}

std::string pageValue(const PageValues& values, std::string_view key, std::string_view defaultValue)
{
  const auto it = values.find(key);
  return it != values.end() ? it->second : std::string(defaultValue);
}

bool applyPageSettings(const PageValues& values, const SettingGetter& get, const SettingSetter& set)
{
  const auto page = [&](std::string_view key, std::string_view def) { return pageValue(values, key, def); };
  const auto flag = [&](std::string_view key, std::string_view def) { return page(key, def) == "1"; };
  static constexpr const char* kAnisotropic[] = {"off", "2", "4", "8", "16"};
  static constexpr const char* kSharpening[] = {"0", "25", "50", "75", "100"};

  set("video", "renderer", "vemux");
  set("video", "render_scale", renderScaleFromPage(page("res", "720p")));
  set("video", "allow_8k", boolText(flag("mod.k8", "0")));
  set("video", "vemux_renderer", page("renderer", "D3D11") == "Vulkan" ? "vulkan" : "d3d11");
  const std::string shape = page("wsShape", "16:9");
  set("video", "aspect", !flag("ws", "0") ? "4:3" : shape == "Auto" ? "auto" : storedText(shape));
  set("video", "vsync", boolText(flag("vsync", "1")));
  set("video", "anisotropic", kAnisotropic[std::clamp(cAtoi(page("tex", "0")), 0, 4)]);
  set("video", "sharpening", kSharpening[std::clamp(cAtoi(page("fx", "0")), 0, 4)]);
  const std::string aa = page("aa", "Off");
  set("video", "antialias", boolText(aa == "FXAA"));
  set("video", "edge_aa", boolText(aa == "Edge AA"));
  const std::string blend = page("blend", "basic");
  set("video", "blending", isOneOf(blend, {"minimum", "medium", "high"}) ? blend : "basic");
  set("video", "texture_filter", page("texf", "ps2") == "bilinear" ? "bilinear" : "ps2");
  const std::string filter = page("scrf", "smooth");
  set("video", "filter", isOneOf(filter, {"sharp", "scanlines", "crt"}) ? filter : "smooth");
  set("video", "dithering", onOff(flag("dith", "1")));
  set("video", "mipmapping", onOff(flag("mip", "1")));
  set("video", "upscale_fixes", onOff(flag("upfix", "1")));
  set("performance", "stats_overlay", boolText(flag("ovl", "0")));
  set("game", "close_camera", boolText(flag("cam", "0")));
  const std::string scarf = validColour(page("scarf", "original"));
  set("game", "scarf_color", scarf.empty() ? "original" : scarf);
  set("game", "skip_intro", boolText(flag("mod.intro", "0")));
  set("game", "studio_intro", boolText(flag("mod.studio", "1")));
  set("video", "fps_target", fpsFromPage(page("fps", "60")));
  const std::string win = page("win", "");
  if (isOneOf(win, {"windowed", "borderless", "fullscreen"}))
    set("video", "window", win);
  else if (flag("mod.full", "1"))
    set("video", "window", get("video", "window", "borderless") == "fullscreen" ? "fullscreen" : "borderless");
  else
    set("video", "window", "windowed");
  set("input", "haptics", boolText(flag("haptics", "1")));
  set("input", "haptic_strength", std::to_string(std::clamp(cAtoi(page("hapStr", "10")), 1, 10) * 10));
  set("input", "trigger_resistance", boolText(flag("trig", "1")));
  set("performance", "fast_vu", onOff(flag("mod.fastvu", "0")));
  set("performance", "show_fps", boolText(flag("mod.dbg", "0")));
  set("audio", "sound_chip", flag("mod.legacy", "0") ? "legacy" : "vemux");
  if (flag("mod.nscale", "1"))
    set("effects", "native_scaling", get("effects", "native_scaling", "normal") == "aggressive" ? "aggressive" : "normal");
  else
    set("effects", "native_scaling", "off");
  set("effects", "zelq_dof_fix", boolText(flag("mod.zelqfix", "0")));
  set("effects", "large_st", flag("mod.dropst", "0") ? "drop" : "keep");
  set("effects", "record_drawing", boolText(flag("mod.record", "0")));
  for (const Binding& binding : bindingTable) {
    const auto it = values.find(std::string("bind.") + binding.name);
    if (it != values.end())
      set("controls", binding.name, it->second == "None" ? std::string() : storedText(it->second));
  }
  return flag("mod.diag", "0");
}

std::string pageSettingsText(const SettingGetter& get, bool diagnostics)
{
  const SettingGetter& stored = get;
  const std::string scale = stored("video", "render_scale", "3");
  const std::string aspect = stored("video", "aspect", "16:9");
  const bool ws = isOneOf(aspect, {"16:9", "21:9", "32:9", "auto"});
  const std::string window = stored("video", "window", "borderless");
  const std::int64_t strength = (static_cast<std::int64_t>(cAtoi(stored("input", "haptic_strength", "100"))) + 5) / 10;

  std::string out;
  ObjectText text(&out);
  text.open("settings");
  text.string("res", resFromFile(scale));
  text.string("renderer", stored("video", "vemux_renderer", "d3d11") == "vulkan" ? "Vulkan" : "D3D11");
  text.string("fps", fpsFromFile(stored("video", "fps_target", "60")));
  text.boolean("ws", ws);
  text.string("wsShape", aspect == "auto" ? "Auto" : ws ? aspect : "16:9");
  text.boolean("vsync", isTrue(stored("video", "vsync", "true")));
  text.number("tex", texFromFile(stored("video", "anisotropic", "2")));
  text.number("fx", fxFromFile(stored("video", "sharpening", "20")));
  text.string("aa", isTrue(stored("video", "edge_aa", "false"))     ? "Edge AA"
                    : isTrue(stored("video", "antialias", "false")) ? "FXAA"
                                                                    : "Off");
  text.string("blend", stored("video", "blending", "basic"));
  text.string("texf", stored("video", "texture_filter", "ps2") == "bilinear" ? "bilinear" : "ps2");
  text.string("scrf", stored("video", "filter", "smooth"));
  text.boolean("dith", stored("video", "dithering", "on") != "off");
  text.boolean("mip", stored("video", "mipmapping", "on") != "off");
  text.boolean("upfix", stored("video", "upscale_fixes", "on") != "off");
  text.boolean("ovl", isTrue(stored("performance", "stats_overlay", "false")));
  text.boolean("cam", isTrue(stored("game", "close_camera", "false")));
  text.string("scarf", validColour(stored("game", "scarf_color", "original")));
  text.string("win", window);
  text.boolean("haptics", isTrue(stored("input", "haptics", "true")));
  text.number("hapStr", std::clamp<std::int64_t>(strength, 1, 10));
  text.boolean("trig", isTrue(stored("input", "trigger_resistance", "true")));
  text.close();
  out += ',';
  text.open("binds");
  for (const Binding& binding : bindingTable)
    text.string(binding.name, stored("controls", binding.name, binding.defaultKeys));
  text.close();
  out += ',';
  text.open("mods");
  text.boolean("intro", isTrue(stored("game", "skip_intro", "false")));
  text.boolean("studio", isTrue(stored("game", "studio_intro", "true")));
  text.boolean("full", window != "windowed");
  text.boolean("fastvu", stored("performance", "fast_vu", "off") == "on");
  text.boolean("dbg", isTrue(stored("performance", "show_fps", "false")));
  text.boolean("diag", diagnostics);
  text.boolean("legacy", stored("audio", "sound_chip", "vemux") == "legacy");
  text.boolean("k8", isTrue(stored("video", "allow_8k", "false")) || scale == "12");
  text.boolean("nscale", stored("effects", "native_scaling", "normal") != "off");
  text.boolean("zelqfix", isTrue(stored("effects", "zelq_dof_fix", "false")));
  text.boolean("dropst", stored("effects", "large_st", "keep") == "drop");
  text.boolean("record", isTrue(stored("effects", "record_drawing", "false")));
  text.close();
  return out;
}

}  // namespace launcher
