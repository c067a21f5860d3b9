// The texts a frame drew, read back from its vertices: each glyph quad is matched to a glyph of
// the font atlas by its texture coordinates, and consecutive quads form one text (a gap wider
// than the glyph's advance reads as a space). Every text appears once even though the toolkit
// draws each with a shadow first.
#pragma once

#include <imgui.h>
#include <imgui_internal.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

struct DrawnTextRun
{
  std::string text;
  // Where the pen stood before the first glyph and after the last, and the font size.
  float left;
  float right;
  float size;
};

inline std::vector<DrawnTextRun> DrawnTextRuns(const std::vector<ImDrawVert>& vertices)
{
  struct Glyph
  {
    const ImFontGlyph* glyph;
    float size;
  };
  std::map<std::pair<float, float>, Glyph> glyphs;
  ImFontAtlasBuilder* builder = ImGui::GetIO().Fonts->Builder;
  for (int i = 0; builder && i < builder->BakedPool.Size; ++i)
  {
    const ImFontBaked& baked = builder->BakedPool[i];
    for (const ImFontGlyph& glyph : baked.Glyphs)
    {
      if (glyph.Visible)
        glyphs.emplace(std::make_pair(glyph.U0, glyph.V0), Glyph{&glyph, baked.Size});
    }
  }

  auto glyph_at = [&](size_t i) -> const Glyph* {
    if (i + 3 >= vertices.size())
      return nullptr;
    const auto it = glyphs.find({vertices[i].uv.x, vertices[i].uv.y});
    if (it == glyphs.end())
      return nullptr;
    const ImFontGlyph& g = *it->second.glyph;
    // A glyph cut by the right or bottom edge of its clip keeps its top-left coordinates.
    const bool quad = vertices[i + 1].uv.y == g.V0 && vertices[i + 3].uv.x == g.U0 &&
                      vertices[i + 1].pos.y == vertices[i].pos.y && vertices[i + 3].pos.x == vertices[i].pos.x;
    return quad ? &it->second : nullptr;
  };

  std::vector<DrawnTextRun> texts;
  std::string current;
  float next_pen = 0.0f;
  float line_top = 0.0f;
  float left = 0.0f;
  float size = 0.0f;
  auto finish = [&] {
    if (!current.empty() && (texts.empty() || texts.back().text != current))
      texts.push_back({current, left, next_pen, size});
    current.clear();
  };
  for (size_t i = 0; i < vertices.size();)
  {
    const Glyph* found = glyph_at(i);
    if (!found)
    {
      finish();
      ++i;
      continue;
    }
    const ImFontGlyph* glyph = found->glyph;
    // Glyphs are baked at the size drawn.
    const float scale = 1.0f;
    const float pen = vertices[i].pos.x - glyph->X0 * scale;
    // A text continues on the same line, at or after the pen position.
    const float top = vertices[i].pos.y - glyph->Y0 * scale;
    if (!current.empty() && (pen < next_pen - 1.5f || top != line_top))
      finish();
    if (!current.empty() && pen > next_pen + 1.5f)
      current += ' ';
    if (current.empty())
    {
      left = pen;
      size = found->size;
    }
    line_top = top;
    char utf8[5] = {};
    ImTextCharToUtf8(utf8, glyph->Codepoint);
    current += utf8;
    next_pen = pen + glyph->AdvanceX * scale;
    i += 4;
  }
  finish();
  return texts;
}

inline std::vector<std::string> DrawnTexts(const std::vector<ImDrawVert>& vertices)
{
  std::vector<std::string> texts;
  for (DrawnTextRun& run : DrawnTextRuns(vertices))
    texts.push_back(std::move(run.text));
  return texts;
}
