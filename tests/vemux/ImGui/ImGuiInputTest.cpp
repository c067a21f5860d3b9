#include "ImGuiFixture.h"

#include "vemux/Input/InputBindingTypes.h"

#include <imgui_internal.h>

namespace {

using GIB = GenericInputBinding;

class ImGuiInputTest : public ImGuiTest
{
protected:
  ImGuiInputTest()
  {
    EXPECT_TRUE(ImGuiManager::Initialize());
    // Every queued event is applied at the next frame start, not spread over several frames.
    ImGui::GetIO().ConfigInputTrickleEventQueue = false;
  }

  // Works off the GS thread's queue and starts a frame, so queued input reaches ImGui's state.
  void Deliver()
  {
    MTGS::RunQueuedGSThreadCalls();
    NextFrame(0.016);
  }

  static bool Down(ImGuiKey key) { return ImGui::IsKeyDown(key); }
};

TEST_F(ImGuiInputTest, PointerButtonsAboveFourAndPointerMotionAreNotConsumed)
{
  EXPECT_FALSE(ImGuiManager::ProcessPointerButtonEvent(InputBindingKey::Make(1, 0, 5), 1.0f));
  EXPECT_FALSE(ImGuiManager::ProcessPointerAxisEvent(InputBindingKey::Make(1, 1, 0), 3.0f));
  EXPECT_FALSE(ImGuiManager::ProcessPointerAxisEvent(InputBindingKey::Make(1, 1, 1), 3.0f));
  EXPECT_FALSE(ImGuiManager::ProcessPointerAxisEvent(InputBindingKey::Make(1, 1, 3), 0.0f));

  ImGuiManager::ProcessPointerButtonEvent(InputBindingKey::Make(1, 0, 1), 1.0f);
  ImGuiManager::ProcessPointerAxisEvent(InputBindingKey::Make(1, 1, 3), -2.0f);
  ImGuiManager::ProcessPointerAxisEvent(InputBindingKey::Make(1, 1, 2), 0.5f);
  EXPECT_FALSE(ImGui::IsMouseDown(1)) << "nothing reaches ImGui before the GS thread runs";
  Deliver();
  EXPECT_TRUE(ImGui::IsMouseDown(1));
  EXPECT_EQ(ImGui::GetIO().MouseWheel, -2.0f);
  EXPECT_EQ(ImGui::GetIO().MouseWheelH, 0.5f);
}

TEST_F(ImGuiInputTest, WithoutHostKeyNamesEveryHostKeyEventIsRefused)
{
  EXPECT_TRUE(ImGuiManager::Internal::State().key_map.empty());
  for (uint32_t code : {0u, 13u, 65u, 0xFF0Du})
    EXPECT_FALSE(ImGuiManager::ProcessHostKeyEvent(InputBindingKey::Make(0, 0, code), 1.0f)) << code;
}

TEST_F(ImGuiInputTest, HostKeysInTheKeyMapAlsoSendTheirModifier)
{
  ImGuiManager::Internal::State().key_map[50] = ImGuiKey_RightShift;
  ImGuiManager::ProcessHostKeyEvent(InputBindingKey::Make(0, 0, 50), 1.0f);
  Deliver();
  EXPECT_TRUE(Down(ImGuiKey_RightShift));
  EXPECT_TRUE(ImGui::GetIO().KeyShift);
}

TEST_F(ImGuiInputTest, PadButtonsMapToGamepadKeysAndTheSystemButtonIsRefused)
{
  struct Case
  {
    GIB binding;
    ImGuiKey key;
  };
  constexpr Case kCases[] = {
      {GIB::DPadUp, ImGuiKey_GamepadDpadUp},      {GIB::LeftStickLeft, ImGuiKey_GamepadDpadLeft},
      {GIB::RightStickDown, ImGuiKey_GamepadDpadDown}, {GIB::L3, ImGuiKey_GamepadL3},
      {GIB::Triangle, ImGuiKey_GamepadFaceUp},    {GIB::Circle, ImGuiKey_GamepadFaceRight},
      {GIB::Cross, ImGuiKey_GamepadFaceDown},     {GIB::Square, ImGuiKey_GamepadFaceLeft},
      {GIB::Select, ImGuiKey_GamepadBack},        {GIB::Start, ImGuiKey_GamepadStart},
      {GIB::L2, ImGuiKey_GamepadL2},              {GIB::R1, ImGuiKey_GamepadR1},
  };
  for (const Case& c : kCases)
  {
    SCOPED_TRACE(static_cast<int>(c.binding));
    ImGuiManager::ProcessGenericInputEvent(c.binding, InputLayout::Unknown, 1.0f, 0);
    Deliver();
    EXPECT_TRUE(Down(c.key));
    ImGuiManager::ProcessGenericInputEvent(c.binding, InputLayout::Unknown, 0.0f, 0);
    Deliver();
    EXPECT_FALSE(Down(c.key));
  }
  EXPECT_FALSE(ImGuiManager::ProcessGenericInputEvent(GIB::System, InputLayout::Unknown, 1.0f, 0));
  EXPECT_FALSE(ImGuiManager::ProcessGenericInputEvent(GIB::Unknown, InputLayout::Unknown, 1.0f, 0));

  // Swapped face buttons exchange triangle and square.
  ImGuiManager::SetFaceButtonsSwapped(true);
  ImGuiManager::ProcessGenericInputEvent(GIB::Triangle, InputLayout::Nintendo, 1.0f, 0);
  Deliver();
  EXPECT_TRUE(Down(ImGuiKey_GamepadFaceLeft));
  EXPECT_FALSE(Down(ImGuiKey_GamepadFaceUp));
}

TEST_F(ImGuiInputTest, ADPadDiagonalDoesNotNavigate)
{
  ImGuiManager::ProcessGenericInputEvent(GIB::DPadUp, InputLayout::Unknown, 1.0f, 7);
  EXPECT_FALSE(ImGuiManager::ProcessGenericInputEvent(GIB::DPadRight, InputLayout::Unknown, 1.0f, 7));
  Deliver();
  EXPECT_TRUE(Down(ImGuiKey_GamepadDpadUp));
  EXPECT_FALSE(Down(ImGuiKey_GamepadDpadRight));

  // Another controller has its own D-pad state.
  ImGuiManager::ProcessGenericInputEvent(GIB::DPadRight, InputLayout::Unknown, 1.0f, 8);
  Deliver();
  EXPECT_TRUE(Down(ImGuiKey_GamepadDpadRight));
  ImGuiManager::ProcessGenericInputEvent(GIB::DPadRight, InputLayout::Unknown, 0.0f, 8);

  // Releasing right on the first controller is delivered.
  ImGuiManager::ProcessGenericInputEvent(GIB::DPadRight, InputLayout::Unknown, 0.0f, 7);
  Deliver();
  EXPECT_FALSE(Down(ImGuiKey_GamepadDpadRight));
  EXPECT_FALSE(ImGuiManager::Internal::State().nav_states[7].dpad_horizontal_held);
}

TEST_F(ImGuiInputTest, StickDirectionsLatchWithHysteresisOnTheDominantAxis)
{
  struct Step
  {
    GIB negative;
    GIB positive;
    float value;
    bool left_down;
    bool right_down;
  };
  // X steps are left/right of the left stick; Y steps (up/down) only change which axis dominates.
  constexpr Step kSteps[] = {
      {GIB::LeftStickLeft, GIB::LeftStickRight, -0.6f, true, false},  // past -0.5: left
      {GIB::LeftStickLeft, GIB::LeftStickRight, -0.3f, true, false},  // outside -0.2: kept
      {GIB::LeftStickLeft, GIB::LeftStickRight, -0.1f, false, false}, // inside -0.2: released
      {GIB::LeftStickLeft, GIB::LeftStickRight, 0.45f, false, false}, // not past +0.5
      {GIB::LeftStickLeft, GIB::LeftStickRight, 0.7f, false, true},
      {GIB::LeftStickUp, GIB::LeftStickDown, -0.9f, false, true},     // up; X keeps its latch until it moves
      {GIB::LeftStickLeft, GIB::LeftStickRight, -0.6f, false, false}, // Y dominates: X counts 0
      {GIB::LeftStickUp, GIB::LeftStickDown, 0.0f, false, false},
      {GIB::LeftStickLeft, GIB::LeftStickRight, -0.6f, true, false},
  };
  int index = 0;
  for (const Step& step : kSteps)
  {
    SCOPED_TRACE(testing::Message() << "step " << index++ << " value " << step.value);
    ImGuiManager::ProcessGenericAxisEvent(step.negative, step.positive, InputLayout::Unknown, step.value, 3);
    Deliver();
    EXPECT_EQ(Down(ImGuiKey_GamepadDpadLeft), step.left_down);
    EXPECT_EQ(Down(ImGuiKey_GamepadDpadRight), step.right_down);
  }
  EXPECT_FALSE(Down(ImGuiKey_GamepadDpadUp));
}

TEST_F(ImGuiInputTest, AxesThatAreNotStickDirectionsSendBothBindingsEveryTime)
{
  ImGuiManager::ProcessGenericAxisEvent(GIB::L2, GIB::R2, InputLayout::Unknown, 0.8f, 0);
  Deliver();
  EXPECT_FALSE(Down(ImGuiKey_GamepadL2));
  EXPECT_TRUE(Down(ImGuiKey_GamepadR2));
  ImGuiManager::ProcessGenericAxisEvent(GIB::Unknown, GIB::R2, InputLayout::Unknown, 0.3f, 0);
  Deliver();
  EXPECT_FALSE(Down(ImGuiKey_GamepadR2));
  EXPECT_TRUE(ImGuiManager::Internal::State().nav_states[0].left_x == 0.0f);
}

TEST_F(ImGuiInputTest, WithoutAContextNothingIsConsumed)
{
  ImGuiManager::Teardown(false);
  EXPECT_FALSE(ImGuiManager::ProcessPointerButtonEvent(InputBindingKey::Make(1, 0, 0), 1.0f));
  EXPECT_FALSE(ImGuiManager::ProcessPointerAxisEvent(InputBindingKey::Make(1, 1, 3), 1.0f));
  EXPECT_FALSE(ImGuiManager::ProcessGenericInputEvent(GIB::Cross, InputLayout::Unknown, 1.0f, 0));
  // Calls queued while a context lived find none when they run, and do nothing.
  ASSERT_TRUE(ImGuiManager::Initialize());
  ImGuiManager::AddTextInput("abc");
  ImGuiManager::Teardown(false);
  MTGS::RunQueuedGSThreadCalls();
}

TEST_F(ImGuiInputTest, TextInputReachesImGuiAsCharacters)
{
  ImGuiManager::AddTextInput("h\xc3\xa9");
  MTGS::RunQueuedGSThreadCalls();
  std::vector<unsigned int> characters;
  for (const ImGuiInputEvent& event : ImGui::GetCurrentContext()->InputEventsQueue)
    if (event.Type == ImGuiInputEventType_Text)
      characters.push_back(event.Text.Char);
  EXPECT_EQ(characters, (std::vector<unsigned int>{'h', 0xE9}));
}

} // namespace
