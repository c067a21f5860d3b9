// SIO0, the serial port of the pads and memory cards as the IOP sees it at 0x1F801040: the data
// byte, the status, mode, control and baud registers. No pad or card protocol is emulated: both
// ports are empty, so every byte sent is answered with the idle line and never acknowledged.
#pragma once

#include <cstdint>

class StateWrapper;

// What a byte sent to an empty port reads back: the data line idles high when nothing drives it.
inline constexpr uint8_t kSio0NoDeviceReply = 0xFF;

// Status bits: transmitter ready, a reply byte waiting, transmission finished, the device's
// acknowledge line, the interrupt request.
inline constexpr uint16_t kSio0StatusTxReady = 0x0001;
inline constexpr uint16_t kSio0StatusRxReady = 0x0002;
inline constexpr uint16_t kSio0StatusTxDone = 0x0004;
inline constexpr uint16_t kSio0StatusAck = 0x0080;
inline constexpr uint16_t kSio0StatusIrq = 0x0200;
// Control bits: acknowledge the interrupt, reset the port.
inline constexpr uint16_t kSio0ControlAckIrq = 0x0010;
inline constexpr uint16_t kSio0ControlReset = 0x0040;

// The IOP interrupt line SIO0 raises, and the IOP cycles between a status read and it: one byte at
// the ports' 250 kbit/s.
inline constexpr uint32_t kSio0IrqLine = 7;
inline constexpr int32_t kSio0InterruptDelay = 1180;

class Sio0
{
public:
  // Resets the port for a new VM; true when ready.
  bool Initialize();
  // Nothing to release.
  bool Shutdown();

  // The handler of IOP event 6: step 0 raises the interrupt.
  void Interrupt(uint32_t step);

  uint8_t ReadData();
  // Reading the status clears its acknowledge bit and schedules IOP event 6 unless it is pending.
  uint16_t ReadStatus();
  uint16_t ReadMode() const { return m_mode; }
  uint16_t ReadControl() const { return m_control; }
  uint16_t ReadBaud() const { return m_baud; }

  void SetTxData(uint8_t value);
  void WriteMode(uint16_t value) { m_mode = value; }
  void WriteControl(uint16_t value);
  void WriteBaud(uint16_t value) { m_baud = value; }

  // Marker "Sio0" and the registers. A state written before the section existed has no marker
  // here: the port loads as reset and the stream is left as it was.
  bool Freeze(StateWrapper& sw);

private:
  uint16_t m_status = kSio0StatusTxReady | kSio0StatusTxDone;
  uint16_t m_mode = 0;
  uint16_t m_control = 0;
  uint16_t m_baud = 0;
  uint8_t m_data = kSio0NoDeviceReply;
};

extern Sio0 g_Sio0;
