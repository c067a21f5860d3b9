// Every code point outside ASCII that the product's sources write into a string literal is drawn
// text: an icon of the icon font, a prompt glyph, an emoji or a typographic mark. Each must have a
// glyph in the atlas the manager builds from the window host's font list, with the merge and
// exclusion rules a drawn frame uses, in the interface's font and in the on-screen messages' font.
#include "ImGuiFixture.h"

#include "TestPaths.h"
#include "vemux/ImGui/ImGuiUIFonts.h"

#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>

namespace {

// Where each code point was first found, as "file:line".
using CodePointSites = std::map<char32_t, std::string>;

void AppendUtf8(char32_t code, std::string* out)
{
  if (code < 0x80)
    *out += static_cast<char>(code);
  else if (code < 0x800)
    *out += {static_cast<char>(0xC0 | (code >> 6)), static_cast<char>(0x80 | (code & 0x3F))};
  else if (code < 0x10000)
    *out += {static_cast<char>(0xE0 | (code >> 12)), static_cast<char>(0x80 | ((code >> 6) & 0x3F)),
             static_cast<char>(0x80 | (code & 0x3F))};
  else
    *out += {static_cast<char>(0xF0 | (code >> 18)), static_cast<char>(0x80 | ((code >> 12) & 0x3F)),
             static_cast<char>(0x80 | ((code >> 6) & 0x3F)), static_cast<char>(0x80 | (code & 0x3F))};
}

// The bytes of a string literal's body with its escapes resolved (\xNN, \uNNNN, \UNNNNNNNN, octal
// and the simple ones).
std::string Unescaped(std::string_view body)
{
  std::string bytes;
  for (size_t i = 0; i < body.size(); i++)
  {
    if (body[i] != '\\' || i + 1 == body.size())
    {
      bytes += body[i];
      continue;
    }
    const char next = body[++i];
    if (next == 'x')
    {
      size_t end = i + 1;
      while (end < body.size() && std::isxdigit(static_cast<unsigned char>(body[end])))
        end++;
      bytes += static_cast<char>(std::stoi(std::string(body.substr(i + 1, end - i - 1)), nullptr, 16));
      i = end - 1;
    }
    else if (next == 'u' || next == 'U')
    {
      const size_t digits = next == 'u' ? 4 : 8;
      AppendUtf8(static_cast<char32_t>(std::stoul(std::string(body.substr(i + 1, digits)), nullptr, 16)), &bytes);
      i += digits;
    }
    else if (next >= '0' && next <= '7')
    {
      size_t end = i;
      while (end < body.size() && end < i + 3 && body[end] >= '0' && body[end] <= '7')
        end++;
      bytes += static_cast<char>(std::stoi(std::string(body.substr(i, end - i)), nullptr, 8));
      i = end - 1;
    }
    else
    {
      bytes += next == 'n' ? '\n' : next == 't' ? '\t' : next;
    }
  }
  return bytes;
}

// Adds the code points above U+007F of a UTF-8 text; false when the text is not UTF-8.
bool AddCodePoints(const std::string& text, const std::string& site, CodePointSites* sites)
{
  for (size_t i = 0; i < text.size();)
  {
    const unsigned char lead = static_cast<unsigned char>(text[i]);
    const size_t length = lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : (lead >> 3) == 30 ? 4 : 0;
    if (length == 0 || i + length > text.size())
      return false;
    char32_t code = length == 1 ? lead : lead & (0x7F >> length);
    for (size_t k = 1; k < length; k++)
      code = (code << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    if (code > 0x7F)
      sites->emplace(code, site);
    i += length;
  }
  return true;
}

// The string literals of one C++ source, comments and character literals skipped.
void ScanSource(const std::filesystem::path& path, const std::string& name, CodePointSites* sites,
                std::vector<std::string>* malformed)
{
  std::ifstream file(path, std::ios::binary);
  std::stringstream buffer;
  buffer << file.rdbuf();
  const std::string source = buffer.str();
  int line = 1;
  for (size_t i = 0; i < source.size(); i++)
  {
    const char c = source[i];
    if (c == '\n')
      line++;
    else if (c == '/' && i + 1 < source.size() && source[i + 1] == '/')
      i = source.find('\n', i) - 1;
    else if (c == '/' && i + 1 < source.size() && source[i + 1] == '*')
    {
      const size_t end = source.find("*/", i + 2);
      line += static_cast<int>(std::count(source.begin() + i, source.begin() + end, '\n'));
      i = end + 1;
    }
    else if (c == '"' || c == '\'')
    {
      size_t end = i + 1;
      while (end < source.size() && source[end] != c && source[end] != '\n')
        end += source[end] == '\\' ? 2 : 1;
      const std::string site = name + ":" + std::to_string(line);
      if (c == '"' && !AddCodePoints(Unescaped(std::string_view(source).substr(i + 1, end - i - 1)), site, sites))
        malformed->push_back(site);
      i = end;
    }
  }
}

CodePointSites DrawnCodePoints(std::vector<std::string>* malformed)
{
  CodePointSites sites;
  const std::filesystem::path root = std::filesystem::path(VEMUX_SOURCE_DIR) / "vemux";
  for (const auto& entry : std::filesystem::recursive_directory_iterator(root))
  {
    const std::string extension = entry.path().extension().string();
    if (entry.is_regular_file() && (extension == ".cpp" || extension == ".h"))
      ScanSource(entry.path(), std::filesystem::relative(entry.path(), root.parent_path()).string(), &sites, malformed);
  }
  return sites;
}

std::string CodePointName(char32_t code)
{
  char text[16];
  std::snprintf(text, sizeof(text), "U+%04X", static_cast<unsigned>(code));
  return text;
}

TEST_F(ImGuiTest, EveryCodePointTheSourcesDrawHasAGlyphInTheHostsFonts)
{
  std::string error;
  std::vector<ImGuiManager::FontInfo> fonts = ImGuiManager::LoadUIFontList(&error);
  ASSERT_FALSE(fonts.empty()) << error;
  ImGuiManager::SetFonts(std::move(fonts));
  ASSERT_TRUE(ImGuiManager::Initialize());

  std::vector<std::string> malformed;
  const CodePointSites drawn = DrawnCodePoints(&malformed);
  EXPECT_TRUE(malformed.empty()) << "literals that are not UTF-8, first at " << malformed.front();
  // The walk finds the settings pages' icons, the prompt glyphs and the emoji of the reset prompt.
  ASSERT_GT(drawn.size(), 150u);
  for (const char32_t known : {U'\u2699', U'\u2360', U'\uF0C7', U'\U0001F525'})
    EXPECT_TRUE(drawn.count(known)) << CodePointName(known) << " is drawn by the interface";

  for (ImFont* font : {ImGuiManager::GetStandardFont(), ImGuiManager::GetOSDFont()})
  {
    ImFontBaked* baked = font->GetFontBaked(15.0f);
    std::string missing;
    for (const auto& [code, site] : drawn)
    {
      if (!baked->FindGlyphNoFallback(static_cast<ImWchar>(code)))
        missing += " " + CodePointName(code) + " (" + site + ")";
    }
    EXPECT_TRUE(missing.empty()) << "no glyph in the " << (font == ImGuiManager::GetStandardFont() ? "UI" : "OSD")
                                 << " font for" << missing;
  }
}

// Game titles in any script draw: Latin, Greek and Cyrillic from the UI font, Chinese, Japanese and
// Korean from the CJK font merged after it.
TEST_F(ImGuiTest, TitlesInEveryScriptHaveGlyphsInTheHostsFonts)
{
  std::string error;
  std::vector<ImGuiManager::FontInfo> fonts = ImGuiManager::LoadUIFontList(&error);
  ASSERT_FALSE(fonts.empty()) << error;
  const int text_font_size = static_cast<int>(fonts[0].size);
  ImGuiManager::SetFonts(std::move(fonts));
  ASSERT_TRUE(ImGuiManager::Initialize());
  ImFont* font = ImGuiManager::GetStandardFont();
  ImFontBaked* baked = font->GetFontBaked(15.0f);

  const struct
  {
    const char* title;
    bool from_text_font;
  } cases[] = {
      {"Talvoro (USA) \xC3\xA9\xC3\xB1", true},                          // Latin with accents
      {"\xCE\x9F\xCE\xB4\xCF\x8D\xCF\x83\xCF\x83\xCE\xB5\xCE\xB9\xCE\xB1", true}, // Greek
      {"\xD0\x9F\xD1\x83\xD1\x82\xD1\x8C", true},                          // Cyrillic
      {"\xE9\xA2\xA8\xE3\x81\xAE\xE6\x97\x85\xE4\xBA\xBA", false},            // Japanese
      {"\xE6\x97\x85\xE8\xA1\x8C", false},                                    // Chinese
      {"\xEC\x97\xAC\xED\x96\x89", false},                                    // Korean
  };
  for (const auto& [title, from_text_font] : cases)
  {
    CodePointSites letters;
    ASSERT_TRUE(AddCodePoints(title, title, &letters));
    for (const auto& [code, site] : letters)
    {
      SCOPED_TRACE(CodePointName(code));
      const ImFontGlyph* glyph = baked->FindGlyphNoFallback(static_cast<ImWchar>(code));
      ASSERT_NE(glyph, nullptr);
      EXPECT_TRUE(glyph->Visible);
      EXPECT_EQ(font->Sources[glyph->SourceIdx]->FontDataSize == text_font_size, from_text_font);
    }
  }
}

} // namespace
