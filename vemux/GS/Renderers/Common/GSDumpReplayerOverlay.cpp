// The replayer's two overlay lines, drawn over the picture during presentation.
#include "vemux/GS/Renderers/Common/GSDumpReplayer.h"

#include "vemux/Config/Config.h"
#include "vemux/GS/GSActiveOptions.h"
#include "vemux/GS/Renderers/Common/GSDumpReplayerState.h"

#include <fmt/format.h>
#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <string>

namespace {

// Where a block of the given size goes on the display for a position option, margin inside.
ImVec2 PlaceBlock(OsdOverlayPos position, ImVec2 display, ImVec2 size, float margin)
{
  const int index = static_cast<int>(position);
  if (position == OsdOverlayPos::None)
    return {margin, margin};
  const int column = (index - 1) % 3; // left, centre, right
  const int row = (index - 1) / 3;    // top, centre, bottom
  const auto along = [margin](int where, float room, float extent) {
    return where == 0 ? margin : where == 1 ? std::floor((room - extent) * 0.5f) : room - extent - margin;
  };
  return {along(column, display.x, size.x), along(row, display.y, size.y)};
}

} // namespace

void GSDumpReplayer::RenderOverlay()
{
  using GSDumpReplayerState::s;
  const std::string lines[2] = {
    fmt::format("Dump Frame: {}", s.frame_number.load(std::memory_order_relaxed)),
    fmt::format("Packet Number: {}/{}", s.cursor.load(std::memory_order_relaxed),
                s.packet_count.load(std::memory_order_relaxed)),
  };

  const float scale = ImGui::GetStyle().FontScaleMain;
  const float margin = std::ceil(g_gs_active_options.OsdMargin * scale);
  const float spacing = std::ceil(5.0f * scale);
  const float shadow = std::ceil(scale);
  ImFont* font = ImGui::GetFont();
  const float font_size = ImGui::GetFontSize();

  ImVec2 block(0.0f, 0.0f);
  ImVec2 sizes[2];
  for (int i = 0; i < 2; i++)
  {
    sizes[i] = font->CalcTextSizeA(font_size, FLT_MAX, 0.0f, lines[i].c_str());
    block.x = std::max(block.x, sizes[i].x);
    block.y += sizes[i].y + (i ? spacing : 0.0f);
  }
  ImVec2 position = PlaceBlock(g_gs_active_options.OsdMessagesPos, ImGui::GetIO().DisplaySize, block, margin);
  ImDrawList* list = ImGui::GetForegroundDrawList();
  for (int i = 0; i < 2; i++)
  {
    list->AddText(font, font_size, ImVec2(position.x + shadow, position.y + shadow), IM_COL32(0, 0, 0, 100),
                  lines[i].c_str());
    list->AddText(font, font_size, position, IM_COL32(255, 255, 255, 255), lines[i].c_str());
    position.y += sizes[i].y + spacing;
  }
}
