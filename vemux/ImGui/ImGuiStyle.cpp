// The manager's ImGui style: the default style with rounder corners and a dark blue-grey palette.
#include "vemux/ImGui/ImGuiManagerState.h"

#include <imgui.h>

namespace ImGuiManager::Internal {
namespace {

struct StyleColour
{
  ImGuiCol index;
  ImVec4 value;
};

constexpr StyleColour kColours[] = {
    {ImGuiCol_Text, {0.95f, 0.96f, 0.98f, 1.00f}},
    {ImGuiCol_TextDisabled, {0.36f, 0.42f, 0.47f, 1.00f}},
    {ImGuiCol_WindowBg, {0.11f, 0.15f, 0.17f, 1.00f}},
    {ImGuiCol_ChildBg, {0.15f, 0.18f, 0.22f, 1.00f}},
    {ImGuiCol_PopupBg, {0.08f, 0.08f, 0.08f, 0.94f}},
    {ImGuiCol_Border, {0.08f, 0.10f, 0.12f, 1.00f}},
    {ImGuiCol_BorderShadow, {0.00f, 0.00f, 0.00f, 0.00f}},
    {ImGuiCol_FrameBg, {0.20f, 0.25f, 0.29f, 1.00f}},
    {ImGuiCol_FrameBgHovered, {0.12f, 0.20f, 0.28f, 1.00f}},
    {ImGuiCol_FrameBgActive, {0.09f, 0.12f, 0.14f, 1.00f}},
    {ImGuiCol_TitleBg, {0.09f, 0.12f, 0.14f, 0.65f}},
    {ImGuiCol_TitleBgActive, {0.08f, 0.10f, 0.12f, 1.00f}},
    {ImGuiCol_TitleBgCollapsed, {0.00f, 0.00f, 0.00f, 0.51f}},
    {ImGuiCol_MenuBarBg, {0.15f, 0.18f, 0.22f, 1.00f}},
    {ImGuiCol_ScrollbarBg, {0.02f, 0.02f, 0.02f, 0.39f}},
    {ImGuiCol_ScrollbarGrab, {0.20f, 0.25f, 0.29f, 1.00f}},
    {ImGuiCol_ScrollbarGrabHovered, {0.18f, 0.22f, 0.25f, 1.00f}},
    {ImGuiCol_ScrollbarGrabActive, {0.09f, 0.21f, 0.31f, 1.00f}},
    {ImGuiCol_CheckMark, {0.28f, 0.56f, 1.00f, 1.00f}},
    {ImGuiCol_SliderGrab, {0.28f, 0.56f, 1.00f, 1.00f}},
    {ImGuiCol_SliderGrabActive, {0.37f, 0.61f, 1.00f, 1.00f}},
    {ImGuiCol_Button, {0.20f, 0.25f, 0.29f, 1.00f}},
    {ImGuiCol_ButtonHovered, {0.33f, 0.38f, 0.46f, 1.00f}},
    {ImGuiCol_ButtonActive, {0.27f, 0.32f, 0.38f, 1.00f}},
    {ImGuiCol_Header, {0.20f, 0.25f, 0.29f, 0.55f}},
    {ImGuiCol_HeaderHovered, {0.33f, 0.38f, 0.46f, 1.00f}},
    {ImGuiCol_HeaderActive, {0.27f, 0.32f, 0.38f, 1.00f}},
    {ImGuiCol_Separator, {0.20f, 0.25f, 0.29f, 1.00f}},
    {ImGuiCol_SeparatorHovered, {0.33f, 0.38f, 0.46f, 1.00f}},
    {ImGuiCol_SeparatorActive, {0.27f, 0.32f, 0.38f, 1.00f}},
    {ImGuiCol_ResizeGrip, {0.26f, 0.59f, 0.98f, 0.25f}},
    {ImGuiCol_ResizeGripHovered, {0.33f, 0.38f, 0.46f, 1.00f}},
    {ImGuiCol_ResizeGripActive, {0.27f, 0.32f, 0.38f, 1.00f}},
    {ImGuiCol_TabHovered, {0.33f, 0.38f, 0.46f, 1.00f}},
    {ImGuiCol_Tab, {0.11f, 0.15f, 0.17f, 1.00f}},
    {ImGuiCol_TabSelected, {0.27f, 0.32f, 0.38f, 1.00f}},
    {ImGuiCol_TabDimmed, {0.11f, 0.15f, 0.17f, 1.00f}},
    {ImGuiCol_TabDimmedSelected, {0.11f, 0.15f, 0.17f, 1.00f}},
    {ImGuiCol_PlotLines, {0.61f, 0.61f, 0.61f, 1.00f}},
    {ImGuiCol_PlotLinesHovered, {1.00f, 0.43f, 0.35f, 1.00f}},
    {ImGuiCol_PlotHistogram, {0.90f, 0.70f, 0.00f, 1.00f}},
    {ImGuiCol_PlotHistogramHovered, {1.00f, 0.60f, 0.00f, 1.00f}},
    {ImGuiCol_TextSelectedBg, {0.26f, 0.59f, 0.98f, 0.35f}},
    {ImGuiCol_DragDropTarget, {1.00f, 1.00f, 0.00f, 0.90f}},
    {ImGuiCol_NavCursor, {0.26f, 0.59f, 0.98f, 0.70f}},
    {ImGuiCol_NavWindowingHighlight, {1.00f, 1.00f, 1.00f, 0.70f}},
    {ImGuiCol_NavWindowingDimBg, {0.80f, 0.80f, 0.80f, 0.20f}},
    {ImGuiCol_ModalWindowDimBg, {0.80f, 0.80f, 0.80f, 0.35f}},
};

} // namespace

void ApplyStyle(float scale)
{
  ImGuiStyle& style = ImGui::GetStyle();
  style = ImGuiStyle();
  style.WindowRounding = 6.0f;
  style.WindowMinSize = ImVec2(1.0f, 1.0f);
  style.ChildRounding = 6.0f;
  style.PopupRounding = 6.0f;
  style.FrameRounding = 5.0f;
  style.ScrollbarRounding = 5.0f;
  style.GrabRounding = 5.0f;
  style.TabRounding = 5.0f;
  for (const StyleColour& colour : kColours)
    style.Colors[colour.index] = colour.value;
  style.ScaleAllSizes(scale);
}

} // namespace ImGuiManager::Internal
