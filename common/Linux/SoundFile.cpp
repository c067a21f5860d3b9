// Sound files played through SDL's audio, which the process loads when the first sound is asked
// for. SDL reads the file (WAV in its many encodings), converts it for the sound server or device it
// finds and plays it on its own thread; a timer of SDL's closes the device once the sound is over.
// One sound plays at a time: a new one replaces the one still playing.
#include "common/HostPlatform.h"

#include "common/Linux/LoadedFunctions.h"
#include "common/Logger.h"

#include <SDL.h>

#include <cstdint>
#include <mutex>

namespace {

constexpr Uint32 kSubsystems = SDL_INIT_AUDIO | SDL_INIT_TIMER;

struct SdlAudio
{
  LoadedFunctions library{"libSDL2-2.0.so.0"};
  decltype(&SDL_SetHint) set_hint = nullptr;
  decltype(&SDL_InitSubSystem) init = nullptr;
  decltype(&SDL_QuitSubSystem) quit = nullptr;
  decltype(&SDL_GetError) get_error = nullptr;
  decltype(&SDL_RWFromFile) open_file = nullptr;
  decltype(&SDL_LoadWAV_RW) load_wav = nullptr;
  decltype(&SDL_FreeWAV) free_wav = nullptr;
  decltype(&SDL_OpenAudioDevice) open_device = nullptr;
  decltype(&SDL_CloseAudioDevice) close_device = nullptr;
  decltype(&SDL_QueueAudio) queue = nullptr;
  decltype(&SDL_GetQueuedAudioSize) queued = nullptr;
  decltype(&SDL_PauseAudioDevice) pause = nullptr;
  decltype(&SDL_AddTimer) add_timer = nullptr;

  SdlAudio()
  {
    library.Find(set_hint, "SDL_SetHint");
    library.Find(init, "SDL_InitSubSystem");
    library.Find(quit, "SDL_QuitSubSystem");
    library.Find(get_error, "SDL_GetError");
    library.Find(open_file, "SDL_RWFromFile");
    library.Find(load_wav, "SDL_LoadWAV_RW");
    library.Find(free_wav, "SDL_FreeWAV");
    library.Find(open_device, "SDL_OpenAudioDevice");
    library.Find(close_device, "SDL_CloseAudioDevice");
    library.Find(queue, "SDL_QueueAudio");
    library.Find(queued, "SDL_GetQueuedAudioSize");
    library.Find(pause, "SDL_PauseAudioDevice");
    library.Find(add_timer, "SDL_AddTimer");
  }
};

// A sound read into memory in the format its file stores.
// ALSA, which SDL loads for its ALSA output, prints its own errors to standard error ("ALSA lib
// ...: Unknown PCM default", several lines for each device tried) where no sound server or card
// answers. Its handler is replaced by a silent one: the failure is logged once, as the sound's own
// warning. The library stays loaded, so that SDL's load finds it with the handler set.
void IgnoreAlsaError(const char*, int, const char*, int, const char*, ...) {}

class SilencedAlsa
{
public:
  SilencedAlsa()
  {
    using Handler = void (*)(const char*, int, const char*, int, const char*, ...);
    int (*set_handler)(Handler) = nullptr;
    m_library.Find(set_handler, "snd_lib_error_set_handler");
    if (set_handler)
      set_handler(IgnoreAlsaError);
  }

private:
  // Absent on a machine without ALSA, where nothing prints its errors.
  LoadedFunctions m_library{"libasound.so.2"};
};

struct Samples
{
  SDL_AudioSpec spec{};
  Uint8* data = nullptr;
  Uint32 length = 0;
};

Uint32 CloseWhenPlayed(Uint32 interval, void* sound_number);

class SoundPlayer
{
public:
  SoundPlayer()
  {
    if (!m_sdl.library.Problem().empty())
      return;
    // The host program keeps its own signal handlers; a truncated file is refused, not cut short.
    m_sdl.set_hint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
    m_sdl.set_hint(SDL_HINT_WAVE_TRUNCATION, "strict");
  }

  ~SoundPlayer()
  {
    {
      const std::lock_guard lock(m_mutex);
      CloseDevice();
    }
    // Outside the lock: leaving waits for a timer callback that may be waiting for it.
    if (m_started)
      m_sdl.quit(kSubsystems);
  }

  bool Play(const char* path)
  {
    const std::lock_guard lock(m_mutex);
    if (!m_sdl.library.Problem().empty())
      return Fail(path, m_sdl.library.Problem().c_str());
    Samples samples;
    SDL_RWops* file = m_sdl.open_file(path, "rb");
    if (!file || !m_sdl.load_wav(file, 1, &samples.spec, &samples.data, &samples.length))
      return Fail(path, m_sdl.get_error());
    const bool started = Start() && Open(samples);
    if (!started)
      Fail(path, m_sdl.get_error());
    m_sdl.free_wav(samples.data);
    return started;
  }

  // On SDL's timer thread: closes the device when the numbered sound is over, or answers how long
  // to wait for what is still queued. The device of a sound that a newer one replaced is already
  // closed (and its number may name the newer sound's device).
  Uint32 CloseIfPlayed(uintptr_t sound_number)
  {
    const std::lock_guard lock(m_mutex);
    if (sound_number != m_sound_number || m_device == 0)
      return 0;
    const Uint32 queued = m_sdl.queued(m_device);
    if (queued > 0)
      return RemainingMilliseconds(queued);
    CloseDevice();
    return 0;
  }

private:
  bool Fail(const char* path, const char* reason)
  {
    LogWarning("Cannot play sound file %s: %s", path, reason);
    return false;
  }

  // Starts SDL's audio once; after a failure (no sound server yet) the next sound tries again.
  bool Start()
  {
    if (m_started)
      return true;
    m_started = m_sdl.init(kSubsystems) == 0;
    return m_started;
  }

  // Replaces the sound playing by these samples, played in their own format (SDL converts them for
  // the device), and arms the timer that closes the device when they are over.
  bool Open(const Samples& samples)
  {
    CloseDevice();
    SDL_AudioSpec obtained;
    m_device = m_sdl.open_device(nullptr, 0, &samples.spec, &obtained, 0);
    if (m_device == 0)
      return false;
    if (m_sdl.queue(m_device, samples.data, samples.length) != 0)
    {
      CloseDevice();
      return false;
    }
    const Uint32 frame_bytes = obtained.channels * (SDL_AUDIO_BITSIZE(obtained.format) / 8u);
    m_bytes_per_second = static_cast<Uint32>(obtained.freq) * frame_bytes;
    // The device's buffer plays out after the queue has emptied; twice its length is a safe margin.
    m_play_out_ms = 2 * 1000u * obtained.samples / static_cast<Uint32>(obtained.freq) + 100;
    m_sdl.pause(m_device, 0);
    m_sdl.add_timer(RemainingMilliseconds(samples.length), CloseWhenPlayed,
                    reinterpret_cast<void*>(++m_sound_number));
    return true;
  }

  Uint32 RemainingMilliseconds(Uint32 queued_bytes) const
  {
    return static_cast<Uint32>(uint64_t{queued_bytes} * 1000u / m_bytes_per_second) + m_play_out_ms;
  }

  void CloseDevice()
  {
    if (m_device != 0)
      m_sdl.close_device(m_device);
    m_device = 0;
  }

  std::mutex m_mutex;
  SilencedAlsa m_alsa;
  SdlAudio m_sdl;
  bool m_started = false;
  SDL_AudioDeviceID m_device = 0;
  uintptr_t m_sound_number = 0;
  Uint32 m_bytes_per_second = 1;
  Uint32 m_play_out_ms = 0;
};

SoundPlayer& Player()
{
  static SoundPlayer player;
  return player;
}

Uint32 CloseWhenPlayed(Uint32, void* sound_number)
{
  return Player().CloseIfPlayed(reinterpret_cast<uintptr_t>(sound_number));
}

} // namespace

bool HostPlatform::PlaySoundFile(const char* path)
{
  return Player().Play(path ? path : "");
}
