// A movie player as a game writes one for the IPU: it parses the sequence, picture and slice
// headers of an MPEG-1/2 elementary stream through FDEC and VDEC, programs IPU_CTRL and the
// quantiser matrices, and decodes every macroblock with BDEC (RAW16 planes) or IDEC (RGB32). The
// stream reaches the input FIFO through its EE port, whole or in random chunks of 1-8 quadwords;
// the output is read from the output port.
#pragma once

#include <cstdint>
#include <random>
#include <string>
#include <vector>

struct IpuPicture
{
  uint32_t width = 0;
  uint32_t height = 0;
  char type = 'I';
  std::vector<uint8_t> y, cb, cr;
  // IDEC's pixels, R, G, B, A, row-major.
  std::vector<uint8_t> rgba;
};

class IpuMoviePlayer
{
public:
  // `chunk_seed` 0 fills the input FIFO whenever it has room; any other value feeds chunks of
  // 1-`max_chunk` quadwords drawn from that seed.
  IpuMoviePlayer(std::vector<uint8_t> stream, uint32_t chunk_seed, uint32_t max_chunk = 8);
  // The decoder worker to use in place of the one the reset chooses (null: the reset's).
  void SetWorker(void (*worker)()) { m_worker = worker; }

  // Decodes every picture with BDEC; false with a message when the stream or the IPU misbehaves.
  bool DecodeWithBdec(std::vector<IpuPicture>* pictures, std::string* error);
  // Decodes every intra picture slice by slice with IDEC into RGB32 pixels.
  bool DecodeWithIdec(std::vector<IpuPicture>* pictures, std::string* error);

private:
  uint32_t Position();
  void Reposition(uint32_t bit);
  void Feed();
  void Drain();
  bool Command(uint32_t command);
  uint32_t Peek32();
  void Skip(uint32_t bits);
  uint32_t Get(uint32_t bits);
  uint32_t Vdec(uint32_t table);
  // The code of the next start code, with the position at its prefix; -1 at the end of the data.
  int32_t NextStartCode();
  void LoadMatrix(const uint8_t* natural, bool non_intra);

  void ReadMatrices();
  bool SequenceHeader();
  void Extension();
  bool Picture(std::vector<IpuPicture>* pictures);
  bool Decode(std::vector<IpuPicture>* pictures, std::string* error);
  uint32_t AddressIncrement();
  bool Slice(uint32_t code, IpuPicture& picture, const IpuPicture* previous);
  bool IdecSlice(uint32_t code, IpuPicture& picture);
  bool DecodeMacroblock(uint32_t flags, uint32_t qsc, bool dct_type, bool reset_dc);
  void PutMacroblock(IpuPicture& picture, uint32_t address, const IpuPicture* previous, bool add);
  void CopyMacroblock(IpuPicture& picture, uint32_t address, const IpuPicture& previous);

  bool m_idec = false;
  std::vector<uint8_t> m_stream;
  std::mt19937 m_random;
  bool m_chunked;
  uint32_t m_max_chunk;
  void (*m_worker)() = nullptr;
  uint32_t m_fed = 0; // quadwords of the stream pushed (past the end: zero quadwords)
  std::vector<uint8_t> m_out;
  std::string m_error;

  // Sequence and picture parameters.
  uint32_t m_width = 0, m_height = 0;
  bool m_mpeg1 = true;
  uint8_t m_intra[64] = {}, m_non_intra[64] = {};
  uint32_t m_loaded_scan = ~0u;
  uint32_t m_type = 1, m_idp = 0;
  bool m_fpfd = true, m_qst = false, m_ivf = false, m_alternate = false;
};
