#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

class GSPresentClock;

// One numbered present's timing, as the trace file lists it. Times are seconds of the performance
// counter; fields from present_end on are zeroed when the record is started and filled by the
// present.
struct GSPresentTraceRecord
{
  double request_time;
  double pacing_start; // after the ready check
  double target;       // 0 when not paced
  double wait_end;
  double present_end;
  double sync_time; // of the frame statistics
  uint32_t present_count;
  uint32_t present_refresh_count;
  uint32_t sync_refresh_count;
  uint32_t zero;
};
static_assert(sizeof(GSPresentTraceRecord) == 64);

// What the swap chain reports about the frame it last showed; all zero when it reports nothing.
struct GSPresentFrameStatistics
{
  uint32_t present_count;
  uint32_t present_refresh_count;
  uint32_t sync_refresh_count;
  int64_t sync_ticks; // performance-counter ticks of the vertical blank
};

// The pacer's options, read once from the environment.
struct GSPresentPacerOptions
{
  bool pacing = true;
  bool threaded = true;
  bool vblank_lock = true;
  bool display_lock = false;
  int32_t interval = -1; // -1 automatic, 0..4 a fixed sync interval
  int32_t vrr = -1;      // -1 automatic, 0 off, 1 on
  double margin = 0.0005;
  double creep = 0.000015;
  double phase = 0.25;
  std::string trace_path; // empty: no trace
};

// The pacer's counters and refresh estimate, as the exit report prints them.
struct GSPresentPacerStatistics
{
  uint64_t presents;
  uint64_t late;
  uint64_t reanchors;
  double gpu_wait_total;
  double target_wait_total;
  uint64_t threaded;
  uint64_t immediate;
  uint64_t vrr_found;
  uint64_t vrr_lost;
  uint64_t hurried;
  double join_wait_total;
  uint64_t vblank_locked;
  uint32_t last_sync_interval;
  uint64_t fixed_interval_presents;
  uint64_t fixed;
  uint64_t variable;
  double refresh_period;
  int32_t refresh_state; // 0 unknown, 1 fixed, 2 variable
  uint64_t sample_count;
  bool vrr_detected;
  int32_t vrr_score;
};

// The process's present pacer. It spaces presents on the NTSC field cadence, measures the host
// display's refresh from the swap chain's frame statistics, can snap presents to a phase of the
// host's vertical blank, detects variable-refresh displays, and can run presents on its own thread
// ("zelt-present") so that the GS owner thread does not block. It numbers presents, keeps an
// optional per-present trace and prints its counters once at process exit.
//
// One present is in flight at a time: a queued present runs on the pacing thread, and every other
// present waits for the slot first, so the counters and the estimator need no lock of their own.
class GSPresentPacer
{
public:
  static constexpr double kFieldPeriod = 1001.0 / 60000.0;
  static constexpr uint64_t kTraceRecords = 1048576;

  using ReadyCheck = std::function<bool()>;
  using PresentAction = std::function<void(uint64_t index)>;

  // Built on first use with the system clock, and never destroyed, since the pacing thread may
  // run until the process ends.
  static GSPresentPacer& Instance();

  explicit GSPresentPacer(std::unique_ptr<GSPresentClock> clock);
  ~GSPresentPacer();
  GSPresentPacer(const GSPresentPacer&) = delete;
  GSPresentPacer& operator=(const GSPresentPacer&) = delete;

  // Reads the options from the environment, configures, writes the configuration line to standard
  // error and registers the exit report, the first time; later calls return at once. Without a
  // display device, the display lock is only remembered.
  void ConfigureOnce();
  // Takes the performance counter's period, creates the timer and, with a trace path, the trace.
  void Configure(const GSPresentPacerOptions& options);

  // Seconds of the performance counter.
  double Now();

  // Blocks while a present is queued; with hurry the pacing thread stops waiting for its target.
  void WaitForFreeSlot(bool hurry);
  // Hands one present to the pacing thread, which runs the action with its index once the ready
  // check holds (or 0.05 s after the request) and its target has come.
  void QueuePresent(ReadyCheck ready_check, PresentAction present_action);
  // Paces an inline present requested at `request_time` (when `pace` is set and pacing is on) and
  // returns its index.
  uint64_t WaitForTarget(bool pace, double request_time);
  // Fills the present's side of its trace record: the end time now and the frame statistics.
  void RecordPresent(uint64_t index, const GSPresentFrameStatistics& frame);
  // Feeds the refresh estimator with the statistics of the last shown frame.
  void AddRefreshSample(uint32_t sync_refresh_count, int64_t sync_ticks);

  // The exit line on standard error, then the trace file.
  void ReportAtExit();

  const GSPresentPacerOptions& Options() const { return m_options; }
  bool HasTimer() const { return m_has_timer; }
  GSPresentPacerStatistics Statistics() const;
  // Null without a trace or past its end.
  const GSPresentTraceRecord* TraceRecord(uint64_t index) const;

private:
  double PredictTarget(double now);
  void AdvanceSlackWindow();
  double ApplyVblankLock(double target, double pacing_start);
  bool WaitUntil(double target);
  void SleepOrPause(int64_t units);
  uint64_t RunPacedPresent(bool pace, double request_time, const ReadyCheck* ready_check);
  void ClassifyRefresh();
  void UpdateVrrDetection(bool good);
  void WaitWhilePending(std::unique_lock<std::mutex>& lock, bool hurry);
  void StartThread();
  void ThreadMain();
  void WriteTraceFile() const;

  struct FreeDeleter
  {
    void operator()(void* p) const { std::free(p); }
  };

  std::unique_ptr<GSPresentClock> m_clock;
  bool m_configured = false;
  GSPresentPacerOptions m_options;
  bool m_has_timer = false;
  double m_tick_period = 0;

  // The target predictor.
  bool m_predictor_started = false;
  double m_last_target = 0;
  uint32_t m_slack_window_counter = 0;
  double m_slack_minimum = 1.0;
  double m_last_window_slack = 0;

  // Counters.
  uint64_t m_present_count = 0;
  uint64_t m_late_count = 0;
  uint64_t m_reanchor_count = 0;
  uint64_t m_vblank_locked_count = 0;
  uint64_t m_fixed_interval_present_count = 0;
  uint64_t m_threaded_count = 0;
  uint64_t m_immediate_count = 0;
  uint64_t m_hurried_count = 0;
  uint32_t m_last_sync_interval = 0;
  double m_target_wait_total = 0;
  double m_gpu_wait_total = 0;

  // The refresh estimator and the variable-refresh detection.
  uint32_t m_last_refresh_count = 0;
  double m_last_vblank_time = 0;
  double m_refresh_period = 0;
  std::array<double, 32> m_interval_ring{};
  uint64_t m_sample_count = 0;
  int32_t m_refresh_state = 0;
  uint64_t m_fixed_count = 0;
  uint64_t m_variable_count = 0;
  bool m_vrr_detected = false;
  int32_t m_vrr_score = 0;
  uint64_t m_vrr_found_count = 0;
  uint64_t m_vrr_lost_count = 0;

  std::unique_ptr<GSPresentTraceRecord[], FreeDeleter> m_trace;

  // The slot of the queued present; the mutex guards it and the thread flag.
  bool m_thread_started = false;
  std::mutex m_mutex;
  std::condition_variable m_work_condition;
  std::condition_variable m_done_condition;
  ReadyCheck m_ready_check;
  PresentAction m_present_action;
  double m_request_time = 0;
  bool m_pending = false;
  double m_join_wait_current = 0;
  double m_join_wait_total = 0;
  // Read by the pacing thread's waits without the mutex.
  std::atomic<bool> m_hurry{false};
};
