#include "gs/Renderers/Vulkan/VulkanDeviceFixture.h"

#include "vemux/GS/GSActiveOptions.h"

#include <algorithm>
#include <iterator>
#include <string>

namespace {

bool Contains(const std::string& text, const std::string& part)
{
  return text.find(part) != std::string::npos;
}

TEST_F(VulkanDeviceTest, ReadbacksKeepTheGPUSpinningForThirtyFrames)
{
  GSDeviceVK& device = Device();
  ASSERT_TRUE(device.InitSpinResources()) << m_log.Text();
  ASSERT_TRUE(device.IsReadbackSpinSupported());
  g_gs_active_options.HWSpinGPUForReadbacks = true;
  const ReadbackSpinPlanner& planner = device.GetSpinPlanner();

  // Without readbacks nothing is planned.
  device.SubmitAndRestart(GSDeviceVK::kWait);
  EXPECT_TRUE(planner.Frame(planner.CurrentFrame()).empty());

  // A readback marks a sync point; every submission after it is a planned event with a spin
  // behind it. The command buffers begun after the readback carry timestamps, whose completion
  // records the event's times.
  device.ExecuteCommandBufferForReadback();
  EXPECT_EQ(device.GetSpinTimer(), 30u);
  device.SubmitAndRestart(GSDeviceVK::kWait);
  device.SubmitAndRestart(GSDeviceVK::kWait);
  device.WaitForDeviceIdle();
  for (uint32_t i = 0; i < GSDeviceVK::kNumCommandBuffers; i++)
    device.WaitForSpinCompletion(i);
  device.PollCompletedWork();
  const auto& events = planner.Frame(planner.CurrentFrame());
  ASSERT_EQ(events.size(), 3u);
  EXPECT_EQ(events[0].size, ReadbackSpinPlanner::kSyncSize);
  EXPECT_EQ(events[1].size, 0);
  EXPECT_NE(events[2].end, 0u);
  // Lavapipe has calibrated timestamps: no warning.
  EXPECT_FALSE(Contains(m_log.Text(), "GSDeviceVK_NoCalibratedTimestamps")) << m_log.Text();

  // Thirty presented frames later the spin stops.
  for (int frame = 0; frame < 30; frame++)
    device.EndSpinFrame();
  EXPECT_EQ(device.GetSpinTimer(), 0u);
  const size_t before = planner.Frame(planner.CurrentFrame()).size();
  device.SubmitAndRestart(GSDeviceVK::kWait);
  EXPECT_EQ(planner.Frame(planner.CurrentFrame()).size(), before);

  // Resources made are resources released: the fixture's close is checked by the layer.
  device.DestroySpinResources();
  device.DestroySpinResources();
}

// Scripted calibrations: deviations in nanoseconds per call, and the results.
int s_calls = 0;
uint64_t s_deviations[4] = {};

VkResult ScriptedCalibration(VkDevice, uint32_t count, const VkCalibratedTimestampInfoEXT* infos, uint64_t* timestamps,
                             uint64_t* max_deviation)
{
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(infos[0].timeDomain, VK_TIME_DOMAIN_DEVICE_EXT);
  timestamps[0] = 1000;
  timestamps[1] = 0;
  *max_deviation = s_deviations[s_calls++ % 4];
  return VK_SUCCESS;
}

TEST_F(VulkanDeviceTest, CalibrationRetriesLargeDeviationsAndKeepsTheOffsetOnFailure)
{
  GSDeviceVK& device = Device();
  device.SetCalibratedTimestampsFunction(ScriptedCalibration);
  const double device_ns = 1000.0 * device.GetDeviceProperties().limits.timestampPeriod;
  struct Case
  {
    uint64_t deviations[4];
    int calls;
    const char* warning;
  };
  const Case cases[] = {
    {{5000, 0, 0, 0}, 1, nullptr},
    {{100000, 99999, 0, 0}, 2, nullptr},
    {{150000, 150000, 150000, 123456}, 4, "vkGetCalibratedTimestampsEXT returned high max deviation of 123us"},
  };
  for (const Case& c : cases)
  {
    LogRecorder log;
    std::copy(std::begin(c.deviations), std::end(c.deviations), s_deviations);
    s_calls = 0;
    device.CalibrateSpinTimestamp();
    EXPECT_EQ(s_calls, c.calls);
    EXPECT_DOUBLE_EQ(device.GetCalibrationOffset(), -device_ns);
    EXPECT_EQ(Contains(log.Text(), "high max deviation"), c.warning != nullptr) << log.Text();
    if (c.warning)
    {
      EXPECT_TRUE(Contains(log.Text(), c.warning)) << log.Text();
    }
  }

  // A failing call is logged and changes nothing.
  LogRecorder log;
  device.SetCalibratedTimestampsFunction([](VkDevice, uint32_t, const VkCalibratedTimestampInfoEXT*, uint64_t* ts,
                                            uint64_t* deviation) {
    ts[0] = 5;
    ts[1] = 5;
    *deviation = 0;
    return VK_ERROR_OUT_OF_HOST_MEMORY;
  });
  device.CalibrateSpinTimestamp();
  EXPECT_DOUBLE_EQ(device.GetCalibrationOffset(), -device_ns);
  EXPECT_TRUE(Contains(log.Text(), "(CalibrateSpinTimestamp) vkGetCalibratedTimestampsEXT failed: ")) << log.Text();
}

TEST_F(VulkanDeviceTest, GPUTimingAndShaderStatisticsAreTakenAndReset)
{
  GSDeviceVK& device = Device();
  EXPECT_TRUE(device.EnableGPUTiming(false));
  EXPECT_TRUE(device.EnableGPUTiming(true));
  EXPECT_TRUE(device.EnableShaderStats(true));
  device.SubmitAndRestart(GSDeviceVK::kWait);
  device.SubmitAndRestart(GSDeviceVK::kWait);
  device.WaitForDeviceIdle();
  device.TakeAccumulatedGPUTime();
  device.TakeShaderStats();
  EXPECT_EQ(device.TakeAccumulatedGPUTime(), 0.0f);
  const GSDevice::ShaderStats stats = device.TakeShaderStats();
  EXPECT_EQ(stats.vertex + stats.fragment, 0u);
}

} // namespace
