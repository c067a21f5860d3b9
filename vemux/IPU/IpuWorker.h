// The decoder worker, compiled once per vector level: it runs or resumes the command in
// ipuCommand from its resume points, and keeps nothing on the stack between calls.
#pragma once

namespace isa_sse4 {
void ipuDecoderWorker();
}
namespace isa_avx {
void ipuDecoderWorker();
}
namespace isa_avx2 {
void ipuDecoderWorker();
}
